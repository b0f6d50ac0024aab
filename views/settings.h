// The settings files of the view dialogs: one "key = value" line per field, written
// through a temporary file. Each kind of file has its own keys and extension.
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "core/components/componentmodel.h"
#include "core/stringlist.h"

namespace views {

enum class CSettingsKind { Bits, Pins, Regs, Vars, Mem, Win, Exps };

// The fields of every kind of settings file; a kind uses some of them.
class CViewSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString WindowCaption MEMBER WindowCaption)
  Q_PROPERTY(int Columns MEMBER Columns)
  Q_PROPERTY(int Lines MEMBER Lines)
  Q_PROPERTY(int Width MEMBER Width)
  Q_PROPERTY(int Separator MEMBER Separator)
  Q_PROPERTY(QString MemoryName MEMBER MemoryName)
  Q_PROPERTY(QString ViewType MEMBER ViewType)
  Q_PROPERTY(core::CStrings* First READ GetFirst)
  Q_PROPERTY(core::CStrings* Second READ GetSecond)
 public:
  explicit CViewSettings(QObject* parent = nullptr) : QObject(parent) {}
  QString WindowCaption;
  int Columns = 1, Lines = 1, Width = 1, Separator = 1;
  QString MemoryName, ViewType;
  core::CStringList FirstList,
      SecondList;  // bits, pins, registers, debug variables, configuration; flags, user variables
  core::CStrings* GetFirst() { return &FirstList; }
  core::CStrings* GetSecond() { return &SecondList; }
  void Assign(const CViewSettings& other);
  bool Equals(const CViewSettings& other) const;
};

// "bits", "pins", "regs", "vars", "mem", "win", "exps".
const char* SettingsExtension(CSettingsKind kind);
// The keys and fields of a kind ("WindowCaption 'WindowCaption', Columns 'Columns', ...").
std::string SettingsPropertyList(CSettingsKind kind);

bool SaveViewSettings(CSettingsKind kind, CViewSettings& settings, const std::string& file);
// Reads a file into settings. A missing, unreadable or damaged file (a number that is no
// number or out of its range) leaves the defaults in settings and gives the message.
bool LoadViewSettings(CSettingsKind kind, CViewSettings& settings, const CViewSettings& defaults,
                      const std::string& file, std::string& message);

}  // namespace views
