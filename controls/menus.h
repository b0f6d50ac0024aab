// Menu helpers: a main menu bar that can be hidden, one-line builders of popup menus and
// menu items that chain with << and >>, and the index view (the page control that carries
// the index trees of the main window).
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>

#include "controls/commonctrls.h"

namespace controls {

class CMainMenu : public QMenuBar {
  Q_OBJECT
  Q_PROPERTY(bool Visible READ GetVisible WRITE SetVisible)
 public:
  Q_INVOKABLE explicit CMainMenu(QWidget* owner = nullptr);
  bool GetVisible() const { return FVisible; }
  // A hidden menu leaves its window without a menu bar.
  void SetVisible(bool visible);
  // Around a rebuild of the items; the bar is not redrawn meanwhile.
  void BeginUpdate();
  void EndUpdate();

 private:
  bool FVisible = false;
  int FUpdating = 0;
};

// A popup menu owned by owner, named "PopupMenu".
QMenu* PopupM(QObject* owner, bool autoPopup);
// A menu item with its click handler, caption and shortcut text ("Ctrl+S"); owner may be null.
QAction* MenuI(std::function<void()> onClick, const QString& caption, const QString& shortCut, QObject* owner);
QAction* MenuS(QObject* owner);
// Appends (<<) or inserts at the top (>>); an item without owner becomes the menu's;
// they chain: *PopupM(this, true) << MenuI(...) << MenuS(this).
QMenu& operator<<(QMenu& menu, QAction* item);
QMenu& operator>>(QMenu& menu, QAction* item);

class CIndexView : public CPageControl {
  Q_OBJECT
  Q_PROPERTY(QString Language READ GetLanguage WRITE SetLanguage)
 public:
  Q_INVOKABLE explicit CIndexView(QWidget* owner = nullptr);
  ~CIndexView() override;
  QString GetLanguage() const { return FLanguage; }
  void SetLanguage(const QString& language);

 private:
  QString FLanguage;
};

}  // namespace controls
