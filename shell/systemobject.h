// The application-wide object: every message and caption table of the environment as
// published properties (so the language file retexts them), its boxes, and the run state
// of a batch test.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/components/componentmodel.h"
#include "core/stringlist.h"
#include "shell/shellcontext.h"

class CTarlinSystemObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(int PhrasesIndex READ GetPhrasesIndex WRITE SetPhrasesIndex)
  Q_PROPERTY(core::CStrings* StatusName READ GetStatusName WRITE SetStatusName)
  Q_PROPERTY(core::CStrings* ProjectMessages READ GetProjectMessages WRITE SetProjectMessages)
  Q_PROPERTY(core::CStrings* DebuggerMessages READ GetDebuggerMessages WRITE SetDebuggerMessages)
  Q_PROPERTY(core::CStrings* DebugLoaderMessages READ GetDebugLoaderMessages WRITE SetDebugLoaderMessages)
  Q_PROPERTY(core::CStrings* ApplicationMessages READ GetApplicationMessages WRITE SetApplicationMessages)
  Q_PROPERTY(core::CStrings* TestMessages READ GetTestMessages WRITE SetTestMessages)
  Q_PROPERTY(core::CStrings* PacketReports READ GetPacketReports WRITE SetPacketReports)
  Q_PROPERTY(core::CStrings* EmptyProject READ GetEmptyProject WRITE SetEmptyProject)
  Q_PROPERTY(core::CStrings* StatsLabels READ GetStatsLabels WRITE SetStatsLabels)
  Q_PROPERTY(core::CStrings* ProgressMessages READ GetProgressMessages WRITE SetProgressMessages)
  Q_PROPERTY(core::CStrings* DeviceParamsDescribe READ GetDeviceParamsDescribe WRITE SetDeviceParamsDescribe)
  Q_PROPERTY(QString DumpName MEMBER DumpName)
  Q_PROPERTY(QString DisAsmName MEMBER DisAsmName)
  Q_PROPERTY(QString DisAsmNameReplace MEMBER DisAsmNameReplace)
  Q_PROPERTY(QString VarsName MEMBER VarsName)
  Q_PROPERTY(QString BitsName MEMBER BitsName)
  Q_PROPERTY(QString RegsName MEMBER RegsName)
  Q_PROPERTY(QString PinsName MEMBER PinsName)
  Q_PROPERTY(QString StatsName MEMBER StatsName)
  Q_PROPERTY(QString ExpsName MEMBER ExpsName)
  Q_PROPERTY(QString StackName MEMBER StackName)
  Q_PROPERTY(QString DevicesLibraryName MEMBER DevicesLibraryName)
  Q_PROPERTY(QString AddressName MEMBER AddressName)
  Q_PROPERTY(QString ValueName MEMBER ValueName)
  Q_PROPERTY(QString TranslatorsName MEMBER TranslatorsName)
  Q_PROPERTY(QString PlatformsName MEMBER PlatformsName)
  Q_PROPERTY(QString SourcesName MEMBER SourcesName)
  Q_PROPERTY(QString IncludesName MEMBER IncludesName)
  Q_PROPERTY(QString DependenceName MEMBER DependenceName)
  Q_PROPERTY(QString ReadOnlyName MEMBER ReadOnlyName)
 public:
  Q_INVOKABLE explicit CTarlinSystemObject(QObject* owner = nullptr);
  ~CTarlinSystemObject() override;

#define TARLIN_TABLE(name)                            \
  core::CStrings* Get##name() { return &name; }       \
  void Set##name(core::CStrings* lines) {             \
    if (lines && lines != &name) name.Assign(*lines); \
  }                                                   \
  core::CStringList name;
  TARLIN_TABLE(StatusName)
  TARLIN_TABLE(ProjectMessages)
  TARLIN_TABLE(DebuggerMessages)
  TARLIN_TABLE(DebugLoaderMessages)
  TARLIN_TABLE(ApplicationMessages)
  TARLIN_TABLE(TestMessages)
  TARLIN_TABLE(PacketReports)
  TARLIN_TABLE(EmptyProject)
  TARLIN_TABLE(StatsLabels)
  TARLIN_TABLE(ProgressMessages)
  // The descriptions of every device's own parameters: "Frequency", "UpdateAfterExecute".
  TARLIN_TABLE(DeviceParamsDescribe)
#undef TARLIN_TABLE

  // A line of a table; empty past its end.
  static std::string Line(const core::CStrings& table, int index);
  std::string AppMessage(int index) const { return Line(ApplicationMessages, index); }

  // The boxes, with the captions of the control library's system object; in job mode each
  // is answered by its default and logged.
  void Fatal(const std::string& text);
  void Warning(const std::string& text);
  void Verify(const std::string& text);
  bool Confirmation(const std::string& text);

  // The phrase table the source editor takes its texts from: 0 English, 1 Russian. Until
  // it is set, the editor keeps its own texts; reading answers 0 for any other handler.
  int GetPhrasesIndex() const;
  void SetPhrasesIndex(int index);

  // The editor's stored scripts: a compressed container of signature 1 without an extra
  // block. Load fills the stream only from such a file (a missing, unreadable or foreign
  // file leaves it as it was); Save writes one.
  void DoLoadScript(const std::string& fileName, std::vector<uint8_t>& stream);
  void DoSaveScript(const std::string& fileName, const std::vector<uint8_t>& stream);
  QString DumpName, DisAsmName, DisAsmNameReplace, VarsName, BitsName, RegsName, PinsName, StatsName, ExpsName,
      StackName, DevicesLibraryName, AddressName, ValueName, TranslatorsName, PlatformsName, SourcesName, IncludesName,
      DependenceName, ReadOnlyName;

  // Batch-test run state.
  bool BatchMode = false;
  bool VerifyFailed = false;
  bool TranslatorTimedOut = false;
  bool DeviceError = false;
  uint32_t TranslatorTimeout = 60000;
  int32_t CountPassed = 0, CountNotCompiled = 0, CountNotLoaded = 0, CountNotExecuted = 0;
  uint32_t PacketStartTime = 0;
};

// Registers the classes a desktop stream may hold and creates the application-wide
// object (once).
void TarlinInit();
void TarlinDone();
