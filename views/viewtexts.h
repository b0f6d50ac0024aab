// The texts the views show of their own: default window captions, the first parts of
// generated captions, the counters' labels and the settings-file message. They are the
// published properties of one object registered with the language engine under
// "CViewTexts", so a language file replaces them; the built-in defaults are English.
#pragma once

#include <QObject>
#include <QString>

// The words the views make their captions of, as one language has them.
struct CCaptionWords {
  QString Bits, Pins, Regs, Dump, Stack, Stats, Vars, Exps, DisAsm;
  bool operator==(const CCaptionWords&) const = default;
};

class CViewTexts : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString BitsName MEMBER BitsName)
  Q_PROPERTY(QString PinsName MEMBER PinsName)
  Q_PROPERTY(QString RegsName MEMBER RegsName)
  Q_PROPERTY(QString DumpName MEMBER DumpName)
  Q_PROPERTY(QString StackName MEMBER StackName)
  Q_PROPERTY(QString StatsName MEMBER StatsName)
  Q_PROPERTY(QString VarsName MEMBER VarsName)
  Q_PROPERTY(QString ExpsName MEMBER ExpsName)
  Q_PROPERTY(QString DisAsmName MEMBER DisAsmName)
  Q_PROPERTY(QString AddressName MEMBER AddressName)
  Q_PROPERTY(QString TicksLabel MEMBER TicksLabel)
  Q_PROPERTY(QString InstructionsLabel MEMBER InstructionsLabel)
  Q_PROPERTY(QString SettingsError MEMBER SettingsError)
  Q_PROPERTY(QString PropertiesName READ GetPropertiesName WRITE SetPropertiesName)
 public:
  // The one object; registered with the language engine once the engine exists.
  static CViewTexts& Get();
  CCaptionWords CaptionWords() const {
    return {BitsName, PinsName, RegsName, DumpName, StackName, StatsName, VarsName, ExpsName, DisAsmName};
  }

  QString BitsName = "Bits";
  QString PinsName = "Pins";
  QString RegsName = "Registers";
  QString DumpName = "Memory";
  QString StackName = "Stack";
  QString StatsName = "Statistics";
  QString VarsName = "Variables";
  QString ExpsName = "Watches";
  QString DisAsmName = "Disassembler";
  QString AddressName = "Address";
  QString TicksLabel = "Tacts";
  QString InstructionsLabel = "Instructions";
  QString PropertiesName = "Properties...";
  QString GetPropertiesName() const { return PropertiesName; }
  // Also retexts the popup item of every view made before.
  void SetPropertiesName(const QString& name);
  // %s: the file's name.
  QString SettingsError = "Cannot read the window settings file \"%s\"; the defaults are used.";

 private:
  CViewTexts() = default;
  bool FRegistered = false;
};
