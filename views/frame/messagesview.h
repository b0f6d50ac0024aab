// The pane that shows the lines of the messages list, one item per line in display order,
// with the list's current line selected in a colour of its kind. A click picks a line; a
// double click or Enter goes to it (its source comes to the front).
#pragma once

#include <QObject>
#include <QPointer>
#include <QRgb>

#include "controls/flatsunken.h"
#include "project/messages.h"

namespace controls {
class CFlatSimpleListBox;
}

// The component that holds the messages list of a desktop.
class IMessagesSource {
 public:
  virtual CMessagesManager* Manager() const = 0;

 protected:
  ~IMessagesSource() = default;
};

class CMessages : public controls::CTransparentControl, public IMessagesPane {
  Q_OBJECT
  // The lines become rows of the pane's grid.
  Q_CLASSINFO("Range CountLines", "0 2048")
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
  controls::CFlatSimpleListBox* ListBox() const { return FList; }

  void UpdateMessages(CMessagesManager& manager);
  void SelectMessage(int index);
  // The host window's size requests (after a resize, and while its border is dragged): the
  // pane and its list take the size, CountLines follows the list's rows, and the pane
  // answers with its own size, which the host keeps.
  Q_INVOKABLE void DoSize(QSize* size);
  Q_INVOKABLE void DoSizing(QSize* size) { DoSize(size); }

  // IMessagesPane
  void Refill() override;
  void SelectPosition(int position) override;
  void ManagerGone() override { FManager = nullptr; }

  int CountLines = 8;
  // The background of the current line: dark red for an error, brown for a warning, dark
  // blue for any other line.
  static QRgb CurrentBack(const CMessagesManager::CLine* line);

 protected:
  void Resized() override;
  // Enter on the list goes to the highlighted line, as a double click does; the arrow keys
  // move the highlight.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DoClick();
  QPointer<QObject> FSource;
  CMessagesManager* FManager = nullptr;
  controls::CFlatSimpleListBox* FList = nullptr;
};
