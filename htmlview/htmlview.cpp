// The HTML viewer library: pages shown by a text browser inside the host's widget, a
// history of (file, place) entries, links reported to the host before the viewer follows
// them, and a find line (Ctrl+F, F3 for the next match, Esc to close it).
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>
#include <string>
#include <vector>

#include "htmlview/htmlviewapi.h"
#include "platform/export.h"

namespace {

// Cuts the UTF-8 text to size - 1 bytes and ends it with a zero: "Help" in a buffer of 4 becomes
// "Hel". A cut still counts as success.
int32_t CopyOut(const QString& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return htmlview::E_Fail;
  const QByteArray bytes = text.toUtf8();
  const size_t n = std::min(size_t(size - 1), size_t(bytes.size()));
  std::memcpy(buffer, bytes.constData(), n);
  buffer[n] = 0;
  return htmlview::S_Ok;
}

class CViewer : public QObject, public CHTMLViewObject<IHTMLViewer> {
 public:
  CViewer() = default;
  // The host's widget may have deleted the panel with its other children by now; the QPointer is
  // then null and the delete does nothing.
  ~CViewer() override {
    if (FEvents) FEvents->Release();
    delete FPanel.data();
  }

  // A step past either end fails and leaves place and page as they were: with two entries and
  // FPlace 1, -1 leads to 0 and a second -1 fails.
  int32_t GoHistory(int32_t delta) override {
    const int to = FPlace + delta;
    if (to < 0 || to >= int(FHistory.size())) return htmlview::E_Fail;
    FPlace = to;
    Show(FHistory[size_t(FPlace)]);
    Report();
    return htmlview::S_Ok;
  }

  // The browser exists from the first call on; before it Find fails and Show does nothing. A
  // change of parent hides a widget, so the panel is shown again.
  int32_t SetParentWindow(void* window) override {
    auto* parent = static_cast<QWidget*>(window);
    if (!FPanel) Build(parent);
    FPanel->setParent(parent);
    if (parent) FPanel->show();
    return htmlview::S_Ok;
  }

  int32_t Find(const char* text, int32_t backward) override {
    if (!FBrowser || !text) return htmlview::E_Fail;
    const QString what = QString::fromUtf8(text);
    QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (FBrowser->find(what, flags)) return htmlview::S_Ok;
    // Not found further on: once more from the other end.
    QTextCursor c = FBrowser->textCursor();
    c.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    FBrowser->setTextCursor(c);
    return FBrowser->find(what, flags) ? htmlview::S_Ok : htmlview::E_Fail;
  }

  int32_t SetEventHandler(IHTMLViewerEvents* handler) override {
    // Taken before the old one is released: for the same handler the count could otherwise reach
    // zero in between.
    if (handler) handler->AddRef();
    if (FEvents) FEvents->Release();
    FEvents = handler;
    return htmlview::S_Ok;
  }

  int32_t GetTitle(char* buffer, int32_t size) override {
    return CopyOut(FBrowser ? FBrowser->documentTitle() : QString(), buffer, size);
  }
  int32_t GetCurrentFile(char* buffer, int32_t size) override { return CopyOut(Current().File, buffer, size); }
  int32_t GetTarget(char* buffer, int32_t size) override { return CopyOut(Current().Target, buffer, size); }

  int32_t LoadFile(const char* name) override {
    if (!name) return htmlview::E_Fail;
    const QString file = QFileInfo(QString::fromUtf8(name)).absoluteFilePath();
    if (!QFileInfo(file).isFile()) return htmlview::E_Fail;
    Push({file, QString()});
    // Lets the next GoToTarget fill in this entry instead of adding one, so a file and its first
    // place make a single step in the history.
    FFresh = true;
    return htmlview::S_Ok;
  }

  int32_t GoToTarget(const char* target) override {
    const QString t = QString::fromUtf8(target ? target : "");
    if (FHistory.empty()) return htmlview::E_Fail;
    // After LoadFile, "intro" goes into the new entry; a following "usage" adds a second entry for
    // the same file. Repeating the current target just scrolls there again.
    if (FFresh || Current().Target == t) {
      FHistory[size_t(FPlace)].Target = t;
      Show(Current());
    } else {
      Push({Current().File, t});
    }
    FFresh = false;
    return htmlview::S_Ok;
  }

  int32_t SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override {
    if (FPanel) FPanel->setGeometry(left, top, width, height);
    return htmlview::S_Ok;
  }

  // Sees the keys of the browser and of the find line before they do; true swallows a key, false
  // lets it through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    const bool alt = k->modifiers() & Qt::AltModifier, ctrl = k->modifiers() & Qt::ControlModifier;
    if (watched == FFindLine) {
      if (k->key() == Qt::Key_Escape) {
        FFindLine->hide();
        FBrowser->setFocus();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        Find(FFindLine->text().toUtf8().constData(), (k->modifiers() & Qt::ShiftModifier) != 0);
        return true;
      }
      return false;
    }
    if ((alt && k->key() == Qt::Key_Left) || (!alt && !ctrl && k->key() == Qt::Key_Backspace)) {
      GoHistory(-1);
      return true;
    }
    if (alt && k->key() == Qt::Key_Right) {
      GoHistory(1);
      return true;
    }
    if (ctrl && k->key() == Qt::Key_F) {
      FFindLine->show();
      FFindLine->setFocus();
      FFindLine->selectAll();
      return true;
    }
    if (k->key() == Qt::Key_F3) {
      Find(FFindLine->text().toUtf8().constData(), (k->modifiers() & Qt::ShiftModifier) != 0);
      return true;
    }
    // These keys scroll or move the focus in the browser and are not reported; others reach the
    // host and then still go on to the browser.
    const bool navigation = k->key() == Qt::Key_Up || k->key() == Qt::Key_Down || k->key() == Qt::Key_PageUp ||
                            k->key() == Qt::Key_PageDown || k->key() == Qt::Key_Home || k->key() == Qt::Key_End ||
                            k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
    if (!navigation && FEvents) FEvents->KeyDown(uintptr_t(k->key()), intptr_t(k->modifiers().toInt()));
    return false;
  }

 private:
  struct CEntry {
    QString File;
    QString Target;
  };

  void Build(QWidget* parent) {
    FPanel = new QWidget(parent);
    auto* layout = new QVBoxLayout(FPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FBrowser = new QTextBrowser(FPanel);
    // Links are reported to the host first; the viewer follows them itself afterwards.
    FBrowser->setOpenLinks(false);
    FBrowser->setOpenExternalLinks(false);
    FFindLine = new QLineEdit(FPanel);
    FFindLine->setPlaceholderText("Find");
    FFindLine->hide();
    layout->addWidget(FBrowser);
    layout->addWidget(FFindLine);
    FBrowser->installEventFilter(this);
    FFindLine->installEventFilter(this);
    QObject::connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { Clicked(url); });
  }

  // A copy, so the entry stays valid while Push cuts and regrows the history. FPlace is -1 just
  // while the history is empty.
  CEntry Current() const { return FHistory.empty() ? CEntry() : FHistory[size_t(FPlace)]; }

  void Push(const CEntry& entry) {
    // A new entry drops those ahead of the current place: with A, B, C and FPlace 0, pushing D
    // leaves A, D and FPlace 1. On an empty history FPlace + 1 is 0.
    FHistory.resize(size_t(FPlace + 1));
    FHistory.push_back(entry);
    FPlace = int(FHistory.size()) - 1;
    Show(entry);
  }

  void Show(const CEntry& entry) {
    if (!FBrowser) return;
    const QUrl url = QUrl::fromLocalFile(entry.File);
    // The page is loaded anew only for another file, so a move within one page just scrolls.
    if (FBrowser->source() != url) FBrowser->setSource(url, QTextDocument::HtmlResource);
    if (entry.Target.isEmpty())
      FBrowser->verticalScrollBar()->setValue(0);
    else
      FBrowser->scrollToAnchor(entry.Target);
  }

  void Report() {
    if (FEvents) FEvents->HistoryChanged();
  }

  void Clicked(const QUrl& url) {
    // The link as written in the page.
    const QString link = url.toString();
    int32_t handled = 0;
    if (FEvents) FEvents->HotSpotClick(link.toUtf8().constData(), &handled);
    if (handled) return;
    if (!url.scheme().isEmpty() && !url.isLocalFile()) return;
    QString file = url.isLocalFile() ? url.toLocalFile() : url.path();
    const QString target = url.fragment();
    // A bare "#part" has no path and stays in the current file; "other.htm#part" on a page in /d
    // becomes /d/other.htm with the target "part".
    if (file.isEmpty()) {
      file = Current().File;
    } else if (QFileInfo(file).isRelative()) {
      file = QFileInfo(QFileInfo(Current().File).dir(), file).absoluteFilePath();
    }
    if (!QFileInfo(file).isFile()) return;
    Push({QDir::cleanPath(file), target});
    // Comes after Push, so a host that asks for file and target during the event gets the new
    // ones.
    Report();
  }

  QPointer<QWidget> FPanel;
  QTextBrowser* FBrowser = nullptr;
  QLineEdit* FFindLine = nullptr;
  IHTMLViewerEvents* FEvents = nullptr;
  std::vector<CEntry> FHistory;
  int FPlace = -1;
  bool FFresh = false;
};

}  // namespace

// The caller gets the one reference the object starts with; releasing it deletes the viewer.
TARLIN_EXTERN_C int32_t CreateHTMLViewer(IHTMLViewer** viewer) {
  if (!viewer) return htmlview::E_Fail;
  *viewer = nullptr;
  return platform::GuardExport(htmlview::E_Fail, [&] {
    *viewer = new CViewer;
    return htmlview::S_Ok;
  });
}
