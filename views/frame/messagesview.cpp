/*
 * Mirrors a messages manager's lines in a list box and sends the user's choices back to it. Lines
 * come in through UpdateMessages, which copies their texts in order, so an item's index is also
 * its line's index in the manager. Clicks, double clicks and Enter go out with that same index.
 * The pane is registered with at most one manager at a time, and ManagerGone clears the pointer so
 * that a lost manager is not called again.
 */
#include "views/frame/messagesview.h"

#include <QKeyEvent>

#include <algorithm>

#include "controls/flatlists.h"
#include "controls/forms.h"

using controls::CFlatSimpleListBox;
using controls::CForm;
using controls::CTextGrid;
using controls::CTransparentControl;
using core::BindMethod;
using core::CStrings;

using gui::CAlign;

CMessages::CMessages(QWidget* owner) : CTransparentControl(owner) { SetAlign(CAlign::alClient); }

CMessages::~CMessages() {
  if (FManager) FManager->UnRegister(this);
}

void CMessages::SetMessagesManagerObject(QObject* source) {
  FSource = source;
  // An object that does not implement IMessagesSource is still kept for the property's getter, but
  // the pane is then bound to no manager.
  IMessagesSource* s = source ? dynamic_cast<IMessagesSource*>(source) : nullptr;
  SetMessagesManager(s ? s->Manager() : nullptr);
}

void CMessages::SetMessagesManager(CMessagesManager* manager) {
  if (manager == FManager) return;
  if (FManager) FManager->UnRegister(this);
  FManager = manager;
  if (!manager) return;
  // The box is built once and reused by later bindings. Its handlers read FManager when they run,
  // so they follow a rebinding.
  if (!FList) {
    FList = new CFlatSimpleListBox(this);
    FList->SetAlign(CAlign::alClient);
    FList->SetCountCols(1);
    FList->SetCountRows(CountLines > 0 ? CountLines : 1);
    // A click only picks the line: the focus stays here until the user goes to it.
    FList->OnClick = [this](CFlatSimpleListBox*) {
      if (FManager) FManager->SetCurrent(FList->GetItemIndex());
    };
    // The current line's colour tells its kind: an error stands out, a note does not.
    FList->CurrentBackOf = [this](int item) { return CurrentBack(FManager ? FManager->GetLine(item) : nullptr); };
    // A double click goes to the line.
    FList->Grid().OnMouseDblClick = [this](CTextGrid&, int, int, int, int y) {
      // The clicked row counts from the top of the visible page: row 3 at offset 20 is item 23.
      // The index is set first because DoClick reads it back from the list.
      FList->SetItemIndex(y + FList->GetOffset());
      DoClick();
    };
    if (QWidget* text = FList->Text()) {
      text->setFocusPolicy(Qt::StrongFocus);
      text->installEventFilter(this);
    }
    // A click may leave the focus on the list box itself: its keys are the text's.
    FList->installEventFilter(this);
    FList->show();
  }
  // Registering comes after the list box exists, since UpdateMessages and SelectMessage do nothing
  // without it.
  manager->Register(this);
  // The host window asks the pane for its size while it is resized.
  if (auto* host = qobject_cast<CForm*>(parentWidget())) {
    host->OnSize = BindMethod(this, "DoSize");
    host->OnSizing = BindMethod(this, "DoSizing");
  }
}

void CMessages::UpdateMessages(CMessagesManager& manager) {
  if (!FList) return;
  FList->BeginUpdate();
  CStrings* items = FList->GetItems();
  items->Clear();
  for (int i = 0; i < manager.GetCount(); ++i) items->Add(manager.GetLine(i)->Text);
  FList->EndUpdate();
}

void CMessages::SelectMessage(int index) {
  if (FList) FList->SetItemIndex(index);
}

void CMessages::Refill() {
  if (FManager) UpdateMessages(*FManager);
}

void CMessages::SelectPosition(int position) { SelectMessage(position); }

QRgb CMessages::CurrentBack(const CMessagesManager::CLine* line) {
  switch (line ? line->Template : uint8_t(mtNone)) {
    case mtError: return CFlatSimpleListBox::CurrentBack();
    case mtWarning: return qRgb(128, 80, 0);
    default: return qRgb(0, 0, 128);
  }
}

void CMessages::DoClick() {
  if (FManager && FList) FManager->Select(FList->GetItemIndex());
}

bool CMessages::eventFilter(QObject* watched, QEvent* event) {
  if (FList && (watched == FList->Text() || watched == FList) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int count = FList->GetItems()->Count();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      DoClick();
      return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && count > 0) {
      const int at = FList->GetItemIndex() + (key == Qt::Key_Up ? -1 : 1);
      // The highlight stops at both ends: with 5 items, Down on item 4 asks for 5 and is clamped
      // back to 4.
      FList->SetItemIndex(std::clamp(at, 0, count - 1));
      return true;
    }
  }
  return CTransparentControl::eventFilter(watched, event);
}

void CMessages::DoSize(QSize* size) {
  SetBounds(Left(), Top(), size->width(), size->height());
  if (FList) {
    FList->SetBounds(FList->Left(), FList->Top(), size->width(), size->height());
    // The row count is read after the list has its new bounds, otherwise CountLines would keep the
    // old size's rows.
    CountLines = FList->GetCountRows();
  }
  *size = QSize(Width(), Height());
}

void CMessages::Resized() {
  if (FList) CountLines = FList->GetCountRows();
}
