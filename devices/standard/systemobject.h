// The language side of the device library: the system object that holds the texts the
// devices and views show, and the switch between language files.
//
// The library carries its own copy of the component model, so it has its own language
// engine (GlobalLanguage of this library), created with the first factory and deleted
// with the last. The system object registers with it under its class name; the block
// "CDevicesSystemObject" of the library's language file sets its texts.
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "core/components/componentmodel.h"
#include "core/stringlist.h"
#include "plugin/plugin.h"

namespace bp {

class CDevicesSystemObject : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString MonitorName MEMBER MonitorName)
  Q_PROPERTY(QString IndicatorsName MEMBER IndicatorsName)
  Q_PROPERTY(QString IndicatorName MEMBER IndicatorName)
  Q_PROPERTY(QString KeyboardName MEMBER KeyboardName)
  Q_PROPERTY(QString ButtonsName MEMBER ButtonsName)
  Q_PROPERTY(QString PortsName MEMBER PortsName)
  Q_PROPERTY(QString PortName MEMBER PortName)
  // Captions of the view pop-up menu commands by index: align to grid, sizes, properties,
  // then the commands views add.
  Q_PROPERTY(core::CStrings* MenuItemNames READ GetMenuItemNames WRITE SetMenuItemNames)
 public:
  // Registers with the library's language engine, when there is one, and becomes the
  // library-wide system object.
  explicit CDevicesSystemObject(QObject* owner = nullptr);
  ~CDevicesSystemObject() override;

  core::CStrings* GetMenuItemNames() { return &MenuItemNames; }
  void SetMenuItemNames(core::CStrings* lines) {
    if (lines && lines != &MenuItemNames) MenuItemNames.Assign(*lines);
  }

  QString MonitorName, IndicatorsName, IndicatorName, KeyboardName, ButtonsName, PortsName, PortName;
  core::CStringList MenuItemNames;
};

// The library-wide system object; null before the first factory and after the last.
CDevicesSystemObject* SystemObject();
// A text of the system object (empty while there is none), e.g.
// SystemText(&CDevicesSystemObject::MonitorName).
std::string SystemText(QString CDevicesSystemObject::*text);

// Factory life: the first start creates the language engine (unless one exists) and the
// system object; the last stop destroys what the starts created.
void StartLibraryLanguage();
void StopLibraryLanguage();

// Loads "<library folder>/<language>.Lng" into the language engine, re-texting every
// registered object. The same language again does not reload. A language whose file
// cannot be loaded leaves the current one in force (its file is loaded again so that
// its texts and replacement words stay consistent). S_OK when the requested language is
// the loaded one afterwards; E_FAIL otherwise, also without a language engine. Never throws.
HRESULT SetLibraryLanguage(const char* language);
// "Help/" + current language + "/Corekit.Idx", relative to the library's folder.
std::string HelpIndex();

}  // namespace bp
