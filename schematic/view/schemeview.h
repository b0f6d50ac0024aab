// The window that draws a scheme: one level at a time (the corpora placed in it as boxes with their
// contacts, the level's ports, every net as a label at its contact). Double-clicking a corpus that is
// not a library element opens its scheme; "Up" goes back. The window also hosts the generator's editor
// window through the command the program gives it.
#pragma once

#include "schematic/schemelayout.h"

#include <QMainWindow>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QAction;

namespace schematic {

class CSchemeCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit CSchemeCanvas(QWidget* parent = nullptr);
  void Show(CSchCorpus* owner);
  CSchCorpus* Owner() const { return owner_; }
  const CSchemeLayout& Layout() const { return layout_; }
  static constexpr int Grid = 22;  // pixels per grid unit

 signals:
  void Open(schematic::CSchCorpus* corpus);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPoint At(int x, int y) const;
  CSchCorpus* owner_ = nullptr;
  CSchemeLayout layout_;
};

// The texts of the boxes the editor shows before its window exists (a scheme or plug-in
// that cannot be loaded); registered as "CSchemeStart" while it lives.
class CSchemeStart : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ErrorCaption MEMBER ErrorCaption)
 public:
  CSchemeStart();
  ~CSchemeStart() override;
  QString ErrorCaption = "Error";
};

// Its texts follow the language engine when the program has one: the window registers as
// "CSchemeWindow", its commands are named ("Up", "SeqtorEditor", "FileMenu", "Save",
// "WriteNetlist", "Quit") and the name of an unnamed scheme and the error caption are
// properties.
class CSchemeWindow : public QMainWindow {
  Q_OBJECT
  Q_PROPERTY(QString SchemeName READ GetSchemeName WRITE SetSchemeName)
  Q_PROPERTY(QString ErrorCaption MEMBER ErrorCaption)
 public:
  explicit CSchemeWindow(CSchDocument& doc, QWidget* parent = nullptr);
  ~CSchemeWindow() override;
  // The program's File menu with its commands, made once; the program binds them.
  struct CFileCommands {
    QAction *Save, *WriteNetlist, *Quit;
  };
  CFileCommands FileMenu();
  QString GetSchemeName() const { return schemeName_; }
  void SetSchemeName(const QString& name);
  QString ErrorCaption = "Error";
  // The command behind "Seqtor Editor"; without one the action is disabled.
  void SetEditorCommand(std::function<void(IDesigner*)> command);
  // Shows the top level again (after the document changed).
  void Reload();
  void Open(CSchCorpus* corpus);
  void Up();
  CSchemeCanvas* Canvas() const { return canvas_; }
  QString PathText() const;

 private:
  void ShowLevel();
  CSchDocument& doc_;
  std::vector<CSchCorpus*> path_;  // the levels opened, the top corpus first
  CSchemeCanvas* canvas_;
  QScrollArea* scroll_;
  QLabel* pathLabel_;
  QAction *up_, *editor_;
  std::function<void(IDesigner*)> command_;
  QString schemeName_ = "(scheme)";
  CFileCommands file_{};
};

}  // namespace schematic
