#include "views/frame/messagesview.h"

#include "controls/flatlists.h"
#include "controls/forms.h"

CMessages::CMessages(QWidget* owner) : CTransparentControl(owner) { SetAlign(alClient); }

CMessages::~CMessages() {
  if (FManager) FManager->UnRegister(this);
}

void CMessages::SetMessagesManagerObject(QObject* source) {
  FSource = source;
  IMessagesSource* s = source ? dynamic_cast<IMessagesSource*>(source) : nullptr;
  SetMessagesManager(s ? s->Manager() : nullptr);
}

void CMessages::SetMessagesManager(CMessagesManager* manager) {
  if (manager == FManager) return;
  if (FManager) FManager->UnRegister(this);
  FManager = manager;
  if (!manager) return;
  if (!FList) {
    FList = new CFlatSimpleListBox(this);
    FList->SetAlign(alClient);
    FList->SetCountCols(1);
    FList->SetCountRows(CountLines > 0 ? CountLines : 1);
    FList->OnClick = [this](CFlatSimpleListBox*) { DoClick(); };
    FList->show();
  }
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

void CMessages::DoClick() {
  if (FManager && FList) FManager->Select(FList->GetItemIndex());
}

void CMessages::DoSize(QSize* size) {
  SetBounds(Left(), Top(), size->width(), size->height());
  if (FList) {
    FList->SetBounds(FList->Left(), FList->Top(), size->width(), size->height());
    CountLines = FList->GetCountRows();
  }
  *size = QSize(Width(), Height());
}

void CMessages::Resized() {
  if (FList) CountLines = FList->GetCountRows();
}
