// The components of a desktop that stand for the engine: a desktop stream holds them under
// the names "DevicesManager", "Debugger" and "MessagesManager", and the main window moves
// their state into and out of its engine when a desktop is read or written.
#pragma once

#include <QObject>
#include <QString>

#include "core/components/componentmodel.h"
#include "core/stringlist.h"
#include "project/tester/packet.h"
#include "project/messages.h"
#include "shell/environment.h"
#include "views/frame/messagesview.h"
#include "views/frame/statusbar.h"

// The engine the desktop components of this process stand for (the main window's).
CEnvironment* DesktopEnvironment();
void SetDesktopEnvironment(CEnvironment* env);

class CDevicesState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString DevicesRoot READ GetDevicesRoot WRITE SetDevicesRoot)
  Q_PROPERTY(QString DisAssemblersRoot READ GetDisAssemblersRoot WRITE SetDisAssemblersRoot)
  Q_PROPERTY(QString PlatformsDir READ GetPlatformsDir WRITE SetPlatformsDir)
  Q_PROPERTY(core::CStrings* Names READ GetNames WRITE SetNames)
  Q_PROPERTY(core::CStrings* Types READ GetTypes WRITE SetTypes)
  Q_PROPERTY(core::CStrings* Nicks READ GetNicks WRITE SetNicks)
  Q_PROPERTY(core::CStrings* Props READ GetProps WRITE SetProps)
  Q_PROPERTY(core::CStrings* ExtraProps READ GetExtraProps WRITE SetExtraProps)
  Q_PROPERTY(core::CStrings* Links READ GetLinks WRITE SetLinks)
  Q_PROPERTY(QString CurrentProcessor READ GetCurrentProcessor WRITE SetCurrentProcessor)
  Q_PROPERTY(QString CurrentDevice READ GetCurrentDevice WRITE SetCurrentDevice)
 public:
  Q_INVOKABLE explicit CDevicesState(QObject* owner = nullptr) : QObject(owner) {}

  CEngineState State;

#define TARLIN_STATE_TEXT(name)                                            \
  QString Get##name() const { return QString::fromStdString(State.name); } \
  void Set##name(const QString& v) { State.name = v.toStdString(); }
#define TARLIN_STATE_LIST(name)                       \
  core::CStrings* Get##name() { return &State.name; } \
  void Set##name(core::CStrings* v) {                 \
    if (v && v != &State.name) State.name.Assign(*v); \
  }
  TARLIN_STATE_TEXT(DevicesRoot)
  TARLIN_STATE_TEXT(DisAssemblersRoot)
  TARLIN_STATE_TEXT(PlatformsDir)
  TARLIN_STATE_TEXT(CurrentProcessor)
  TARLIN_STATE_TEXT(CurrentDevice)
  TARLIN_STATE_LIST(Names)
  TARLIN_STATE_LIST(Types)
  TARLIN_STATE_LIST(Nicks)
  TARLIN_STATE_LIST(Props)
  TARLIN_STATE_LIST(ExtraProps)
  TARLIN_STATE_LIST(Links)
#undef TARLIN_STATE_TEXT
#undef TARLIN_STATE_LIST
};

// A plain-C device library kept in a desktop: loaded again before the device windows.
class COutsideDevicesState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString NameDLL READ GetNameDLL WRITE SetNameDLL)
  Q_PROPERTY(QString DevicesNick READ GetDevicesNick WRITE SetDevicesNick)
 public:
  Q_INVOKABLE explicit COutsideDevicesState(QObject* owner = nullptr) : QObject(owner) {}
  CEnvironment::COutsideLibrary Library;
  QString GetNameDLL() const { return QString::fromStdString(Library.NameDLL); }
  void SetNameDLL(const QString& v) { Library.NameDLL = v.toStdString(); }
  QString GetDevicesNick() const { return QString::fromStdString(Library.DevicesNick); }
  void SetDevicesNick(const QString& v) { Library.DevicesNick = v.toStdString(); }
};

// A window of a plain-C library's device kept in a desktop: the library (by file), the
// device, the window's nick and the device's state lines.
class COutsideWindowState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Devices READ GetDevices WRITE SetDevices)
  Q_PROPERTY(QString DeviceName READ GetDeviceName WRITE SetDeviceName)
  Q_PROPERTY(QString DeviceNick READ GetDeviceNick WRITE SetDeviceNick)
  Q_PROPERTY(core::CStrings* DeviceState READ GetDeviceState WRITE SetDeviceState)
 public:
  Q_INVOKABLE explicit COutsideWindowState(QObject* owner = nullptr) : QObject(owner) {}
  CEnvironment::COutsideWindow Window;
  core::CStringList State;
  QString GetDevices() const { return QString::fromStdString(Window.Devices); }
  void SetDevices(const QString& v) { Window.Devices = v.toStdString(); }
  QString GetDeviceName() const { return QString::fromStdString(Window.DeviceName); }
  void SetDeviceName(const QString& v) { Window.DeviceName = v.toStdString(); }
  QString GetDeviceNick() const { return QString::fromStdString(Window.DeviceNick); }
  void SetDeviceNick(const QString& v) { Window.DeviceNick = v.toStdString(); }
  core::CStrings* GetDeviceState() { return &State; }
  void SetDeviceState(core::CStrings* v) {
    if (v && v != &State) State.Assign(*v);
  }
};

// The debugger's options saved with the desktop; also the status text's keeper that the
// status bar binds to.
class CDebuggerState : public QObject, public IStatusSource {
  Q_OBJECT
  Q_PROPERTY(int AnimateDelay MEMBER AnimateDelay)
  Q_PROPERTY(int AnimatePass MEMBER AnimatePass)
  Q_PROPERTY(int MainPriority MEMBER MainPriority)
  Q_PROPERTY(int ExecutePriority MEMBER ExecutePriority)
  Q_PROPERTY(bool OpenOnlyCurrent MEMBER OpenOnlyCurrent)
  Q_PROPERTY(bool OpenSources MEMBER OpenSources)
 public:
  Q_INVOKABLE explicit CDebuggerState(QObject* owner = nullptr) : QObject(owner) {}
  ~CDebuggerState() override {
    if (FBar) FBar->SetDebugger(nullptr);
  }

  int AnimateDelay = 0, AnimatePass = 0, MainPriority = 0, ExecutePriority = 0;
  bool OpenOnlyCurrent = false, OpenSources = false;

  void SetStatus(const std::string& text) {
    FStatus = text;
    if (FBar) FBar->DoChangeStatus(text);
  }
  std::string StatusText() const override { return FStatus; }
  CStatusBar* GetStatusBar() const override { return FBar; }
  void SetStatusBar(CStatusBar* bar) override { FBar = bar; }

 private:
  std::string FStatus;
  CStatusBar* FBar = nullptr;
};

// The batch tester's test description and packet settings, kept with the desktop. The
// main window moves them into and out of its own when a desktop is read or written.
class CTesterState : public QObject {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* TestsDescribe READ GetTestsDescribe WRITE SetTestsDescribe)
  Q_PROPERTY(QString FilesMask READ GetFilesMask WRITE SetFilesMask)
  Q_PROPERTY(QString TempDir READ GetTempDir WRITE SetTempDir)
  Q_PROPERTY(QString ResultDir READ GetResultDir WRITE SetResultDir)
  Q_PROPERTY(QString ReportName READ GetReportName WRITE SetReportName)
  Q_PROPERTY(bool AppendReport READ GetAppendReport WRITE SetAppendReport)
  Q_PROPERTY(int CompileDelay READ GetCompileDelay WRITE SetCompileDelay)
  Q_PROPERTY(int ExecuteDelay READ GetExecuteDelay WRITE SetExecuteDelay)
  Q_PROPERTY(int PassCount READ GetPassCount WRITE SetPassCount)
 public:
  Q_INVOKABLE explicit CTesterState(QObject* owner = nullptr) : QObject(owner) {}
  core::CStringList Tests;
  CPacketSettings Packet;
  core::CStrings* GetTestsDescribe() { return &Tests; }
  void SetTestsDescribe(core::CStrings* v) {
    if (v && v != &Tests) Tests.Assign(*v);
  }
#define TARLIN_PACKET_TEXT(name)                                            \
  QString Get##name() const { return QString::fromStdString(Packet.name); } \
  void Set##name(const QString& v) { Packet.name = v.toStdString(); }
#define TARLIN_PACKET_VALUE(type, name)          \
  type Get##name() const { return Packet.name; } \
  void Set##name(type v) { Packet.name = v; }
  TARLIN_PACKET_TEXT(FilesMask)
  TARLIN_PACKET_TEXT(TempDir)
  TARLIN_PACKET_TEXT(ResultDir)
  TARLIN_PACKET_TEXT(ReportName)
  TARLIN_PACKET_VALUE(bool, AppendReport)
  TARLIN_PACKET_VALUE(int, CompileDelay)
  TARLIN_PACKET_VALUE(int, ExecuteDelay)
  TARLIN_PACKET_VALUE(int, PassCount)
#undef TARLIN_PACKET_TEXT
#undef TARLIN_PACKET_VALUE
};

class CMessagesManagerState : public QObject, public IMessagesSource {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit CMessagesManagerState(QObject* owner = nullptr) : QObject(owner) {}
  CMessagesManager* Manager() const override {
    CEnvironment* env = DesktopEnvironment();
    return env ? &env->Messages() : nullptr;
  }
};
