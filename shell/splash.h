// The splash window shown while a desktop opens, which also serves as the About window:
// the program's name, its build number and the credits.
#pragma once

#include <QLabel>
#include <QString>

#include "controls/forms.h"
#include "core/stringlist.h"
#include "shell/shellcontext.h"

class QTableWidget;

class TSplashScreen : public controls::CForm {
  Q_OBJECT
  Q_PROPERTY(core::CStrings* Labels READ GetLabels WRITE SetLabels)
  Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
 public:
  Q_INVOKABLE explicit TSplashScreen(QWidget* owner = nullptr);
  ~TSplashScreen() override;

  core::CStrings* GetLabels() { return &Labels; }
  void SetLabels(core::CStrings* lines);
  QString GetDescription() const;
  void SetDescription(const QString& text);
  // "Build: " and the build number with two blanks, or "Build: " without one.
  QString BuildCaption() const;
  QString Cell(int column, int row) const;
  // A click: in the About window it opens a link cell and closes the window.
  void Clicked(int column, int row);

  core::CStringList Labels;
  bool About = false;
  std::string LastOpened;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillGrid();
  QLabel* FTitle;
  QLabel* FDescription;
  QLabel* FYears;
  QLabel* FBuild;
  QTableWidget* FGrid;
};

void ShowSplash();
void RefreshSplash();
void CloseSplash();
int ShowAbout();
// The build number the build gives the program (0 when it gave none).
unsigned BuildNumber();
