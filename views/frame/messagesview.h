// The pane that shows the lines of the messages list, one item per line in display order,
// with the list's current line selected; clicking an item makes that line current.
#pragma once

#include <QObject>
#include <QPointer>

#include "controls/flatsunken.h"
#include "project/messages.h"

class CFlatSimpleListBox;

// The component that holds the messages list of a desktop.
class IMessagesSource {
 public:
  virtual CMessagesManager* Manager() const = 0;

 protected:
  ~IMessagesSource() = default;
};

class CMessages : public CTransparentControl, public IMessagesPane {
  Q_OBJECT
  Q_PROPERTY(int CountLines MEMBER CountLines)
  Q_PROPERTY(QObject* MessagesManager READ GetMessagesManager WRITE SetMessagesManagerObject)
 public:
  Q_INVOKABLE explicit CMessages(QWidget* owner = nullptr);
  ~CMessages() override;

  QObject* GetMessagesManager() const { return FSource; }
  void SetMessagesManagerObject(QObject* source);
  // Binds the pane to a list (null unbinds); the list box is made at the first binding.
  void SetMessagesManager(CMessagesManager* manager);
  CMessagesManager* Manager() const { return FManager; }
  CFlatSimpleListBox* ListBox() const { return FList; }

  void UpdateMessages(CMessagesManager& manager);
  void SelectMessage(int index);
  // The host window's size request: the list takes it, the pane answers with its own size.
  void DoSize(QSize* size);

  // IMessagesPane
  void Refill() override;
  void SelectPosition(int position) override;

  int CountLines = 8;

 protected:
  void Resized() override;

 private:
  void DoClick();
  QPointer<QObject> FSource;
  CMessagesManager* FManager = nullptr;
  CFlatSimpleListBox* FList = nullptr;
};
