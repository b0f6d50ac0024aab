// The dialogs of the device library: the layout dialogs of the views (align to grid,
// sizes), the two list dialogs (a device's definitions, a view's items) and the small
// dialogs of one item or one device. Each is created on first use, kept in the dialog
// cache, parented to the host's main window and registered with the library's language
// engine under its class name; the built-in texts are the Russian ones, a language file
// retexts them. Every Execute function fills the form from its arguments, runs it
// modally and writes the arguments back only on "Ok".
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/dialogs/dialogsupport.h"
#include "controls/forms.h"

namespace bp {

// ---- shared pieces

// A colour swatch: clicking it runs the colour picker on its colour.
class CColorSwatch : public QFrame {
  Q_OBJECT
 public:
  explicit CColorSwatch(QWidget* parent);
  std::int32_t Color() const { return FColor; }
  void SetColor(std::int32_t color);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::int32_t FColor = 0;
};

// Picks a colour (0x00BBGGRR); false when cancelled. Tests replace it.
using CColorPicker = std::function<bool(std::int32_t& color)>;
void SetColorPicker(CColorPicker picker);

// A field that takes one key combination (a short-cut code: the key in the low byte,
// Shift 0x2000, Ctrl 0x4000, Alt 0x8000).
class CHotKeyEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CHotKeyEdit(QWidget* parent);
  std::uint16_t HotKey() const { return FHotKey; }
  void SetHotKey(std::uint16_t key);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  std::uint16_t FHotKey = 0;
};

// The short-cut code of a key event (0 for keys that have none, and for lone modifiers).
std::uint16_t KeyEventToShortCut(const QKeyEvent* event);

// A library colour (0x00BBGGRR, or a system colour 0xFF0000nn) as a Qt colour and back.
QColor ToQColor(std::int32_t color);
std::int32_t FromQColor(const QColor& color);

// ---- layout dialogs

class TAligns : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TAligns(QWidget* owner = nullptr);
  QGroupBox *GroupBox1, *GroupBox2;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
  QSpinBox *Edit1, *Edit2;
  QPushButton *Button1, *Button2;
};

class TSizes : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TSizes(QWidget* owner = nullptr);
  QGroupBox *GroupBox1, *GroupBox2;
  QRadioButton* Width[4];   // RadioButton1..4: no change, smallest, largest, this size
  QRadioButton* Height[4];  // RadioButton5..8
  QSpinBox *Edit1, *Edit2;
  QPushButton *Button1, *Button2;
};

// Grid steps in and out; 1 (or less) means no change in that direction.
bool AlignDialog(int& gridX, int& gridY);
// -1 no change, -2 smallest, -3 largest, else a size of 0 or more.
bool SizesDialog(int& width, int& height);

// ---- list dialogs

// Edits one item's text; true when the user accepted a new text.
using CItemEditor = std::function<bool(std::string& item)>;
// An extra command of a list dialog; true when it changed something.
using CExtraCommand = std::function<bool()>;

class TDeviceProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TDeviceProperties(QWidget* owner = nullptr);
  QLabel* Label1;
  QListWidget* ListBox1;
  QPushButton *Button4, *Button5, *Button6, *Button7, *Button1, *Button2, *Button3;
  CItemEditor Editor;
  CExtraCommand Extra;

  void EditSelected();
  void AddItem();
  void DeleteSelected();
  std::vector<std::string> Items() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TViewProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TViewProperties(QWidget* owner = nullptr);
  QLabel* Label1;
  QListWidget* CheckListBox1;
  QPushButton *Button1, *Button4, *Button2, *Button3;
  std::string PictureName;
  // The background picture's file dialog ("Фон...").
  controls::CFileDialogTexts* PictureDialog;
  CItemEditor Editor;
  CExtraCommand Extra;

  void EditSelected();
  void ChoosePicture();
  // One line per item: the mark and the text.
  std::vector<std::string> ItemLines() const;
  void AddLine(const std::string& line);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A device's list: true when the user accepted a changed list (lines replaced).
bool ListDialog(const std::string& caption, const std::string& label, std::vector<std::string>& lines,
                const CItemEditor& editor, const CExtraCommand& extra = nullptr);
// A view's settings lines: picture (line 0), lines 1 .. first - 1 kept, the items from
// line first on. True when the user accepted changed lines (lines replaced).
bool ViewListDialog(const std::string& caption, const std::string& label, std::vector<std::string>& lines,
                    std::size_t first, const CItemEditor& editor, const CExtraCommand& extra = nullptr);

// ---- one item

class TIndicatorProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TIndicatorProperties(QWidget* owner = nullptr);
  QLabel *Label1, *Label2;
  QLineEdit* Edit2;
  QSpinBox* Edit1;
  QPushButton *Button1, *Button2;
};
bool IndicatorPropertiesExecute(const std::string& caption, std::string& name, int& width);

class TIndicatorViewProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TIndicatorViewProperties(QWidget* owner = nullptr);
  QLabel *Label3, *Label4, *Label5;
  QSpinBox *Edit3, *Edit4;
  CColorSwatch* Shape1;
  QCheckBox* CheckBox1;
  QPushButton *Button1, *Button2;
};
bool IndicatorViewPropertiesExecute(const std::string& caption, std::int32_t& color, bool& sign, int& x, int& y);

class TButtonProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TButtonProperties(QWidget* owner = nullptr);
  QLabel *Label1, *Label6, *Label2;
  QLineEdit *Edit2, *Edit6, *Edit1;
  QPushButton *Button1, *Button2;
};
bool ButtonPropertiesExecute(std::string& name, std::string& press, std::string& release);

class TButtonViewProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TButtonViewProperties(QWidget* owner = nullptr);
  QLabel *Label4, *Label5, *Label2, *Label3, *Label7;
  QSpinBox *Edit3, *Edit4, *Edit1, *Edit5;
  CHotKeyEdit* HotKey1;
  QCheckBox* CheckBox1;
  QPushButton *Button1, *Button2;
};
bool ButtonViewPropertiesExecute(const std::string& caption, int& x, int& y, int& width, int& height,
                                 std::uint16_t& hotKey, bool& trigger);

class TKeyboardViewProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TKeyboardViewProperties(QWidget* owner = nullptr);
  QGroupBox* CGroupBox1;
  QCheckBox* CheckBox1;
  QLabel *Label1, *Label2, *Label3, *Label4;
  QSpinBox *Edit1, *Edit2, *Edit3, *Edit4;
  QPushButton *Button1, *Button2;
  void CheckBox1Click();
};
bool KeyboardViewPropertiesExecute(bool& show, int& x, int& y, int& width, int& height);

class TSDIndicatorsProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TSDIndicatorsProperties(QWidget* owner = nullptr);
  QLabel *Label1, *Label2;
  QSpinBox* Edit1;
  QLineEdit* Edit2;
  QPushButton *Button1, *Button2;
};
bool SDIndicatorsPropertiesExecute(int& count, std::string& name);

class TSDIndicatorsViewProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TSDIndicatorsViewProperties(QWidget* owner = nullptr);
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QSpinBox *Edit1, *Edit2, *Edit3;
  CColorSwatch *Shape1, *Shape2;
  QPushButton *Button1, *Button2;
};
bool SDIndicatorsViewPropertiesExecute(int& length, int& width, int& interval, std::int32_t& segment,
                                       std::int32_t& background);

struct CTerminalOptions {
  bool ReceiveMode = true, TransmitMode = true;
  std::string InputFile;
  bool InputText = false;
  std::string OutputFile;
  bool OutputText = false;
  bool Compare = false;
};

class TTerminalOptions : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TTerminalOptions(QWidget* owner = nullptr);
  QGroupBox *GroupBox1, *GroupBox2;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
  QLabel *Label1, *Label2;
  QLineEdit *Edit1, *Edit2;
  QPushButton *Button3, *Button4;
  QCheckBox *CheckBox2, *CheckBox3, *CheckBox1;
  QPushButton *Button1, *Button2;
  void Browse(QLineEdit* edit, const std::string& title);
};
bool TerminalOptionsExecute(CTerminalOptions& options);

class TFlashProperties : public controls::CDialogForm {
  Q_OBJECT
 public:
  explicit TFlashProperties(QWidget* owner = nullptr);
  QLabel *Label1, *Label2;
  QSpinBox* Edit1;
  QLineEdit* Edit2;
  QPushButton *Button3, *Button4, *Button1, *Button2;
  bool ClearRequest = false;
  void Browse();
};
bool FlashPropertiesExecute(int& size, std::string& fileName, bool& clear);

// Deletes the cached dialogs (when the library's last factory goes).
void DeleteDeviceDialogs();

// A new form: named, parented to the host's main window, registered with the language engine.
void RegisterDialog(QWidget* form, const char* className);
// The dialog of class T from the cache, made on first use.
template <class T>
T* DeviceDialog() {
  if (QWidget* f = controls::FindCachedForm(&T::staticMetaObject)) return static_cast<T*>(f);
  T* form = controls::CachedForm<T>();
  RegisterDialog(form, T::staticMetaObject.className());
  return form;
}

}  // namespace bp
