// The scheme exports of the Seqtor plug-in, which a schematic editor calls with its designer object.
// One generator lives as long as the plug-in, so its net counters keep growing across generations.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "core/dllsupport.h"
#include "platform/export.h"
#include "seqtor/plugin/schemeexports.h"
#include "seqtor/plugin/schemewindows.h"
#include "seqtor/scheme/schemegen.h"

using seqtor::scheme::TGUIeditor;
using seqtor::scheme::TGUIshow;
using seqtor::scheme::TSchemeTexts;

// The windows of the moment, null while none is open.
extern "C" {
TARLIN_EXPORT QWidget* _GUIshow = nullptr;
TARLIN_EXPORT QWidget* _GUIeditor = nullptr;
}

namespace seqtor::scheme {
namespace {

// Windows need a widget application that a person looks at; a console host or an offscreen run gets
// its messages on standard error and no window.
bool Interactive() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) && QGuiApplication::platformName() != "offscreen";
}
bool Widgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

class CWindowUi final : public CGenUi {
 public:
  void ShowError(const std::string& text) override {
    if (!Interactive()) {
      std::fprintf(stderr, "Error: %s\n", text.c_str());
      return;
    }
    QMessageBox box(QMessageBox::Critical, TSchemeTexts::Get().ErrorCaption, QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
  }
  void Begin() override {
    if (!Widgets()) return;
    show_ = std::make_unique<TGUIshow>();
    _GUIshow = show_.get();
    show_->show();
  }
  void End() override {
    _GUIshow = nullptr;
    show_.reset();
  }
  void Step(const char* text) override {
    if (show_) show_->SetStep(text);
  }
  void ProgressRange(int min, int max) override {
    if (show_) show_->ProgressBar->setRange(min, std::max(min, max));
  }
  void ProgressPosition(int position) override {
    if (show_) show_->ProgressBar->setValue(position);
  }
  void ProgressVisible(bool shown) override {
    if (show_) show_->ProgressBar->setVisible(shown);
  }

 private:
  std::unique_ptr<TGUIshow> show_;
};

CGenerator& Generator() {
  static CWindowUi ui;
  static CGenerator generator;
  generator.SetUi(&ui);
  return generator;
}

}  // namespace
}  // namespace seqtor::scheme

using schematic::IDesigner;
using seqtor::scheme::Generator;

namespace {

// Nothing may be thrown back into the editor: a failure that even the generator's own handlers could not
// turn into a message ends here, and the export answers `failed`.
template <class F, class R>
R Guarded(F body, R failed) {
  try {
    return body();
  } catch (...) {
    std::fprintf(stderr, "Error: Unknown internal exception\n");
    return failed;
  }
}

template <class F>
void Guarded(F body) {
  try {
    body();
  } catch (...) {
    std::fprintf(stderr, "Error: Unknown internal exception\n");
  }
}

}  // namespace

TARLIN_EXTERN_C void GenerateScheme(IDesigner* designer) {
  Generator().GenerationFailed = true;
  Guarded([&] { Generator().GenerateScheme(designer); });
}

TARLIN_EXTERN_C uint32_t LastGenerationResult() { return Generator().GenerationFailed ? 1u : 0u; }

TARLIN_EXTERN_C uint32_t EraseScheme(IDesigner* designer) {
  return Guarded([&] { return Generator().EraseScheme(designer); }, 1u);
}

TARLIN_EXTERN_C uint32_t MakeCorpus(IDesigner* designer) {
  return Guarded([&] { return Generator().MakeCorpus(designer); }, 1u);
}

TARLIN_EXTERN_C uint32_t Seqtor_Creator(IDesigner* designer) {
  return Guarded([&] { return Generator().Creator(designer); }, 1u);
}

TARLIN_EXTERN_C void Seqtor_Editor(IDesigner* designer) {
  Guarded([&] {
    if (!designer) {
      Generator().Ui().ShowError("Can't get designer interface");
      return;
    }
    int result = 0;
    // Without a person to press a button the window counts as closed: nothing runs.
    if (seqtor::scheme::Interactive()) {
      TGUIeditor editor;
      _GUIeditor = &editor;
      result = editor.exec();
      _GUIeditor = nullptr;
    }
    Generator().RunEditorCommand(result, designer);
  });
}

// The editor's language, named as its language files are ("Russian"): the plug-in's windows
// and boxes take their texts from the language file of the folder it lies in. 0 when loaded.
TARLIN_EXTERN_C uint32_t Seqtor_SetLanguage(const char* language) {
  return Guarded(
      [&] { return seqtor::scheme::SetSchemeLanguage(core::GetModulePath(), language ? language : "") ? 0u : 1u; }, 1u);
}

// The exports keep the types their hosts look them up with.
static_assert(std::is_same_v<decltype(&GenerateScheme), seqtor::GenerateSchemeFn>);
static_assert(std::is_same_v<decltype(&EraseScheme), seqtor::EraseSchemeFn>);
static_assert(std::is_same_v<decltype(&MakeCorpus), seqtor::MakeCorpusFn>);
static_assert(std::is_same_v<decltype(&Seqtor_Creator), seqtor::SeqtorCreatorFn>);
static_assert(std::is_same_v<decltype(&Seqtor_Editor), seqtor::SeqtorEditorFn>);
static_assert(std::is_same_v<decltype(&LastGenerationResult), seqtor::LastGenerationResultFn>);
static_assert(std::is_same_v<decltype(&Seqtor_SetLanguage), seqtor::SeqtorSetLanguageFn>);
