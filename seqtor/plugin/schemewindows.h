#pragma once
// The scheme generator's two windows: the progress window shown while a scheme is built, and the editor
// window that offers the three commands. Thin widgets: the commands and their texts live in the generator.
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <string>

namespace seqtor::scheme {

// The texts of the plug-in's boxes; the language file replaces them (block "TSchemeTexts").
class TSchemeTexts : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ErrorCaption MEMBER ErrorCaption)
 public:
  static TSchemeTexts& Get();
  QString ErrorCaption = "Error";

 private:
  TSchemeTexts() = default;
};

// Loads the plug-in's texts for a language from "<folder>/<language>.Lng" (the devices
// folder's language file, which carries the plug-in's blocks): the windows made from then on,
// and those open, speak it. False when the file cannot be read, the folder is not known (empty)
// or the language is no plain file name; the texts stay as they were.
bool SetSchemeLanguage(const std::string& folder, const std::string& language);

class TGUIshow : public QWidget {
  Q_OBJECT
 public:
  TGUIshow();
  ~TGUIshow() override;
  // Shows the running step's text at once, before the step's work starts.
  void SetStep(const QString& text);

  QLabel* Label1;
  QLabel* Label2;
  QProgressBar* ProgressBar;
};

// Modal; its result is the button's command: 101 build, 102 clear, 103 add contacts, 0 when closed.
class TGUIeditor : public QDialog {
  Q_OBJECT
 public:
  TGUIeditor();
  ~TGUIeditor() override;

  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;

 protected:
  // A longer text than the design's widens its button about the same centre.
  void showEvent(QShowEvent* event) override;
};

}  // namespace seqtor::scheme
