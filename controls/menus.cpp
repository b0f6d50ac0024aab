/*
 * Builds popup menus and their actions, and defines a menu bar that starts hidden and a page
 * control registered for its language texts. PopupM makes the menu, MenuI and MenuS the actions,
 * and the two operators place them in it, adopting those without a parent.
 */
#include "controls/menus.h"

#include <QKeySequence>

#include "controls/flatinit.h"
#include "core/components/language.h"

namespace controls {

CMainMenu::CMainMenu(QWidget* owner) : QMenuBar(owner) {
  AssignNameIfNeed(this);
  setVisible(false);
}

void CMainMenu::SetVisible(bool visible) {
  // Compares the own flag, as Qt's isVisible also depends on whether the window is shown.
  if (FVisible == visible) return;
  FVisible = visible;
  setVisible(visible);
}

void CMainMenu::BeginUpdate() {
  // Calls nest: only the outermost pair switches painting off and on, and a surplus EndUpdate is
  // ignored.
  if (FUpdating++ == 0) setUpdatesEnabled(false);
}

void CMainMenu::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0) {
    setUpdatesEnabled(true);
    update();
  }
}

QMenu* PopupM(QObject* owner, bool autoPopup) {
  auto* w = qobject_cast<QWidget*>(owner);
  auto* menu = new QMenu(w);
  // A menu needs a widget as parent; with another owner it goes with the owner.
  if (owner && !w) QObject::connect(owner, &QObject::destroyed, menu, &QObject::deleteLater);
  menu->setObjectName("PopupMenu");
  menu->setProperty("AutoPopup", autoPopup);
  if (w && autoPopup) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // With menu as context object, the connection ends when the menu is deleted.
    QObject::connect(w, &QWidget::customContextMenuRequested, menu,
                     [menu, w](const QPoint& p) { menu->popup(w->mapToGlobal(p)); });
  }
  return menu;
}

QAction* MenuI(std::function<void()> onClick, const QString& caption, const QString& shortCut, QObject* owner) {
  auto* item = new QAction(caption, owner);
  if (!shortCut.isEmpty()) item->setShortcut(QKeySequence(shortCut));
  // An empty handler is not connected, since calling an empty std::function throws.
  if (onClick) QObject::connect(item, &QAction::triggered, item, [onClick] { onClick(); });
  return item;
}

// Without a text: a style draws a separator's text beside its line.
QAction* MenuS(QObject* owner) {
  auto* item = new QAction(owner);
  item->setSeparator(true);
  return item;
}

QMenu& operator<<(QMenu& menu, QAction* item) {
  // addAction takes no ownership, so a parentless action is given to the menu to be deleted with
  // it.
  if (!item->parent()) item->setParent(&menu);
  menu.addAction(item);
  return menu;
}

QMenu& operator>>(QMenu& menu, QAction* item) {
  if (!item->parent()) item->setParent(&menu);
  QList<QAction*> items = menu.actions();
  // A null "before" appends, which serves the empty menu. Chained inserts end up reversed: menu >>
  // a >> b shows b, then a.
  menu.insertAction(items.isEmpty() ? nullptr : items.first(), item);
  return menu;
}

CIndexView::CIndexView(QWidget* owner) : CPageControl(owner) { AssignNameIfNeed(this); }

CIndexView::~CIndexView() { core::UnRegisterTexts(this); }

void CIndexView::SetLanguage(const QString& language) {
  if (language == FLanguage) return;
  FLanguage = language;
  core::RegisterTexts(this, language.toStdString());
}

}  // namespace controls
