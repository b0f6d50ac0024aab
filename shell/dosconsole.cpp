/*
 * Gives programs run by the simulator a console window whose widget is touched on the main thread
 * alone. The provider's methods queue their window work through OnMain, while text passes both
 * ways through CShared under its lock. Typed lines go into Input and wake a waiting ReadLine;
 * written text gathers in Output until a queued flush shows it. InstallDosConsole hands the
 * factory for such providers to the simulator libraries found in the process.
 */
#include "shell/dosconsole.h"

#include <dlfcn.h>
#include <link.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "shell/mainform.h"
#include "simulators/Cpu8086/console.h"

namespace {

// The window: output as it comes, and the line being typed after it; Enter hands the
// line over.
class CConsoleWindow final : public QPlainTextEdit {
 public:
  std::function<void(const std::string&)> OnLine;
  CConsoleWindow() : QPlainTextEdit(ShellContext().MainForm) {
    setWindowFlags(Qt::Window | Qt::Tool);
    setObjectName("DosConsole");
    setReadOnly(true);
    setFont(QFont("Courier New", 10));
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    resize(560, 300);
  }
  void Put(const std::string& text) {
    moveCursor(QTextCursor::End);
    insertPlainText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    moveCursor(QTextCursor::End);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      Put("\n");
      // The reader gets the line with its newline, which is the mark ReadLine waits for.
      const std::string line = FLine + "\n";
      FLine.clear();
      if (OnLine) OnLine(line);
    } else if (e->key() == Qt::Key_Backspace) {
      // With nothing typed, Backspace stops here, so it cannot eat into the program's output.
      if (FLine.empty()) return;
      FLine.pop_back();
      moveCursor(QTextCursor::End);
      textCursor().deletePreviousChar();
    } else if (e->text().size() == 1 && e->text()[0].unicode() >= 32 && e->text()[0].unicode() < 256) {
      const char c = char(e->text()[0].unicode());
      FLine += c;
      Put(std::string(1, c));
    } else {
      QPlainTextEdit::keyPressEvent(e);
    }
  }

 private:
  std::string FLine;
};

// What the provider (simulation thread) and its window (main thread) share.
struct CShared {
  std::mutex Lock;
  std::condition_variable Changed;
  std::string Input;   // typed lines not yet read
  std::string Output;  // written, not yet shown
  bool FlushPosted = false, Cancelled = false;
  QPointer<CConsoleWindow> Window;
};

void OnMain(std::function<void()> f) {
  // Without an application object the call is dropped, as there is no event loop to run it.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

class CWindowConsole final : public cpu8086::ConsoleProvider {
 public:
  ~CWindowConsole() override {
    // The queued call holds its own reference to the shared state, because this provider is gone
    // by the time it runs. If the window was destroyed earlier, the QPointer is null and the
    // delete does nothing.
    std::shared_ptr<CShared> s = FShared;
    OnMain([s] { delete s->Window.data(); });
  }
  bool Open(const char* title) override {
    std::shared_ptr<CShared> s = FShared;
    const QString caption = QString::fromLatin1(title ? title : "");
    OnMain([s, caption] {
      if (!s->Window) {
        s->Window = new CConsoleWindow;
        s->Window->OnLine = [s](const std::string& line) {
          {
            std::lock_guard<std::mutex> lock(s->Lock);
            s->Input += line;
          }
          s->Changed.notify_all();
        };
      }
      s->Window->setWindowTitle(caption);
      s->Window->show();
      s->Window->raise();
      s->Window->setFocus();
    });
    return true;
  }
  void SetTitle(const char* title) override {
    std::shared_ptr<CShared> s = FShared;
    const QString caption = QString::fromLatin1(title ? title : "");
    OnMain([s, caption] {
      if (s->Window) s->Window->setWindowTitle(caption);
    });
  }
  void Write(const char* text, std::size_t size) override {
    std::shared_ptr<CShared> s = FShared;
    {
      std::lock_guard<std::mutex> lock(s->Lock);
      s->Output.append(text, size);
      // One queued flush is enough: it takes all the output gathered by the time it runs. The flag
      // is cleared under the same lock as the swap, so text written afterwards posts a new flush
      // and is not left behind.
      if (s->FlushPosted) return;
      s->FlushPosted = true;
    }
    // Output that comes faster than the window draws is shown in pieces.
    OnMain([s] {
      std::string text;
      {
        std::lock_guard<std::mutex> lock(s->Lock);
        text.swap(s->Output);
        s->FlushPosted = false;
      }
      if (s->Window) s->Window->Put(text);
    });
  }
  long ReadLine(char* buffer, std::size_t max) override {
    std::unique_lock<std::mutex> lock(FShared->Lock);
    // Waits for a whole line or a cancel; the condition is tested again after each wake-up, so a
    // stray one does no harm.
    FShared->Changed.wait(lock, [&] { return FShared->Cancelled || FShared->Input.find('\n') != std::string::npos; });
    if (FShared->Cancelled) return -1;
    std::string& in = FShared->Input;
    // A line longer than the buffer is handed over in parts: "dir\n" with max 2 gives "di", and
    // the next call returns "r\n" without waiting.
    const std::size_t n = std::min(max, in.find('\n') + 1);
    std::memcpy(buffer, in.data(), n);
    in.erase(0, n);
    return long(n);
  }
  void Cancel() override {
    {
      std::lock_guard<std::mutex> lock(FShared->Lock);
      // Input is left alone, so lines typed before a cancel can still be read after Resume.
      FShared->Cancelled = true;
    }
    FShared->Changed.notify_all();
  }
  void Resume() override {
    std::lock_guard<std::mutex> lock(FShared->Lock);
    FShared->Cancelled = false;
  }
  void Close() override {
    std::shared_ptr<CShared> s = FShared;
    OnMain([s] {
      if (s->Window) s->Window->hide();
    });
  }

 private:
  std::shared_ptr<CShared> FShared = std::make_shared<CShared>();
};

}  // namespace

std::unique_ptr<cpu8086::ConsoleProvider> MakeWindowConsole() { return std::make_unique<CWindowConsole>(); }

void InstallDosConsole() {
  std::vector<std::string> libraries;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        const std::string tail = "/Cpu8086.so";
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
          static_cast<std::vector<std::string>*>(data)->push_back(name);
        return 0;
      },
      &libraries);
  for (const std::string& path : libraries) {
    // RTLD_NOLOAD gives a handle only to a library that is already loaded, so nothing is brought
    // in here. It still adds a reference, which the dlclose below gives back.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) continue;
    if (auto set = reinterpret_cast<void (*)(cpu8086::ConsoleFactory)>(dlsym(handle, "Cpu8086SetConsoleFactory")))
      set(&MakeWindowConsole);
    dlclose(handle);
  }
}
