// The packet-testing settings dialog: the source mask, the work and result folders, the
// report file, the time-outs and the pass count, with the settings file it saves and
// loads. A thin window over CPacketTestingModel.
#pragma once

#include <QDialog>
#include <QString>

#include "core/appcontext.h"
#include "project/tester/packetdialogmodel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TPacketTesting : public QDialog {
  Q_OBJECT
  // The texts of the file dialogs, set by the language file like the captions.
  Q_PROPERTY(QString ReportCaption MEMBER ReportCaption)
  Q_PROPERTY(QString ReportFilter MEMBER ReportFilter)
  Q_PROPERTY(QString SaveCaption MEMBER SaveCaption)
  Q_PROPERTY(QString LoadCaption MEMBER LoadCaption)
  Q_PROPERTY(QString SettingsFilter MEMBER SettingsFilter)
 public:
  // Relative names are shown and chosen against the context's start folder.
  explicit TPacketTesting(core::CAppContext& context);
  ~TPacketTesting() override;

  // The controls from the settings, and the model from the controls.
  void Fill(const CPacketSettings& settings);
  void Store();
  // The buttons' commands: the folder of the mask, a folder field, the report file, and
  // the settings file.
  void ChooseMaskFolder();
  void ChooseFolder(QLineEdit* field, QLabel* label);
  void ChooseReport();
  void SaveSettings();
  void LoadSettings();

  core::CAppContext& App;
  CPacketTestingModel Model;
  QString ReportCaption, ReportFilter, SaveCaption, LoadCaption, SettingsFilter;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
  QCheckBox* CheckBox1;
  QSpinBox *SpinEdit1, *SpinEdit2, *SpinEdit3;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8;
};

// The dialog of the program, created on first use and kept.
TPacketTesting& PacketTestingWindow(core::CAppContext& context);
// The settings edited; on OK they are written back and true is returned. Relative names
// are shown and chosen against the start folder.
bool PacketTestingExecute(core::CAppContext& context, CPacketSettings& settings);
