/*
 * Implements the contract object a host holds for a view and the window the host embeds. Host
 * calls arrive in CViewBase and go on to the window through a QPointer, which turns null if the
 * window is destroyed first. The window keeps its settings as lines: SetConfigLines stores and
 * applies them, and StoredConfig has the virtual StoreConfig refresh them before they are read.
 * Sizes are negotiated in AdjustSize, and FAdjusting keeps a resize made during a negotiation from
 * starting another.
 */
#include "devices/standard/views/viewbase.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>

#include <filesystem>

#include "controls/flatinit.h"
#include "controls/forms.h"
#include "core/components/language.h"
#include "core/paths.h"
#include "devices/standard/systemobject.h"
#include "devices/standard/views/dialogs.h"

using controls::AlignSizes;
using controls::AlignToCurrentGrid;
using controls::ControlsContext;
using controls::CTransparentControl;
using core::AppContext;

namespace bp {

namespace {
std::string SharedViewText;  // GetConfig of every view publishes from here
}

// The cast also fails on a null instance, so this is false before an application exists as well as
// under one without widgets.
bool WidgetsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

CSizeChoices& SizeChoices() {
  static CSizeChoices choices;
  return choices;
}

std::vector<std::string> ViewLines(const char* text) { return SplitLines(text); }

std::string VisibleToString(const std::string& text, bool visible) { return (visible ? "+" : "-") + text; }

std::string StringToVisible(const std::string& text, bool& visible) {
  // The first character is taken as the mark and removed whatever it is, and just a plus means
  // visible: "+R1" gives "R1" shown and "-R1" gives "R1" hidden.
  visible = !text.empty() && text[0] == '+';
  return text.empty() ? text : text.substr(1);
}

// ---- the contract object

CViewBase::CViewBase(CDeviceBase* device) : FDevice(device) {
  Data.Config = this;
  Data.View = this;
  Data.Type = StandardView;
  if (FDevice) FDevice->AddRef();
}

CViewBase::~CViewBase() {
  // The window goes before the device reference, so the device is still held while the window is
  // destroyed. If a parent widget has already deleted the window, the pointer is null and the
  // delete does nothing.
  delete FWindow.data();
  if (FDevice) FDevice->Release();
}

HRESULT CViewBase::GetConfig() {
  std::string text;
  if (FWindow) {
    const std::vector<std::string>& lines = FWindow->StoredConfig();
    // A view with nothing but an empty picture line has an empty settings text.
    if (!(lines.size() == 1 && lines[0].empty())) text = JoinLines(lines);
  }
  // The published pointer is good until the next GetConfig on any view, since that call replaces
  // the shared string. A caller that needs the text longer must copy it.
  SharedViewText = std::move(text);
  Data.ConfigText = SharedViewText.c_str();
  // The size includes the terminating zero, so an empty text has size 1.
  Data.ConfigSize = static_cast<std::int32_t>(SharedViewText.size() + 1);
  return S_OK;
}

HRESULT CViewBase::SetConfig(const char* text) {
  if (FWindow) FWindow->SetConfigLines(ViewLines(text));
  return S_OK;
}

HRESULT CViewBase::SetSize(SIZE* size) {
  if (!size) return E_FAIL;
  if (!FWindow) return S_OK;
  QSize s(size->cx, size->cy);
  FWindow->AdjustSize(s);
  FWindow->setGeometry(0, 0, std::max(0, s.width()), std::max(0, s.height()));
  // The size is read back from the window because setGeometry can trigger resizeEvent, where it
  // may be negotiated again. The caller thus gets the size in force, not the one it asked for.
  size->cx = FWindow->width();
  size->cy = FWindow->height();
  return S_OK;
}

HRESULT CViewBase::Update(int flags) {
  if (FWindow) FWindow->UpdateFromDevice(flags);
  return S_OK;
}

HRESULT CViewBase::SetParentWindow(HWND parent) {
  if (FWindow) {
    // Qt hides a widget when its parent is set, so it must be shown again; with a null parent it
    // stays hidden.
    FWindow->setParent(static_cast<QWidget*>(parent));
    if (parent) FWindow->show();
  }
  return S_OK;
}

// ---- the window

CViewWindow::CViewWindow(QWidget* parent, CViewBase* view, unsigned menuFlags)
    : CTransparentControl(parent), FView(view), FMenuFlags(menuFlags) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  setPalette(p);
  SetOpaque(false);
  FMenu = new QMenu(this);
  // Adds an entry if its flag is set. The text stays empty here, and the caption index is kept
  // beside the action for AfterLanguageChanged.
  auto add = [&](unsigned flag, int caption) {
    if (!(FMenuFlags & flag)) return;
    QAction* a = FMenu->addAction(QString());
    FCommands.emplace_back(a, caption);
    connect(a, &QAction::triggered, this, [this, flag] {
      if (flag == mfAlign)
        AlignCommand();
      else if (flag == mfSizes)
        SizesCommand();
      else if (flag == mfProperties)
        ShowProperties();
      else
        Command(flag);
    });
  };
  // The order of these calls is the menu order, while the second number selects the caption;
  // properties therefore comes last although its index is 2.
  add(mfAlign, 0);
  add(mfSizes, 1);
  add(mfCommand1, 3);
  add(mfCommand2, 4);
  add(mfCommand3, 5);
  add(mfProperties, 2);
  core::RegisterTexts(this, "CViewBase::CBase");
  show();
}

CViewWindow::~CViewWindow() { core::UnRegisterTexts(this); }

void CViewWindow::AfterLanguageChanged() {
  CDevicesSystemObject* system = SystemObject();
  for (auto& [action, index] : FCommands) {
    QString caption;
    // Without a system object, or with too short a list, the entry's text becomes empty.
    if (system && index < system->MenuItemNames.Count())
      caption = QString::fromStdString(system->MenuItemNames.Get(index));
    action->setText(caption);
  }
}

void CViewWindow::SetConfigLines(std::vector<std::string> lines) {
  FConfig = std::move(lines);
  if (!IsLoaded()) SetLoaded(true);
  ApplyConfig();
}

const std::vector<std::string>& CViewWindow::StoredConfig() {
  StoreConfig();
  return FConfig;
}

void CViewWindow::ApplyConfig() {
  if (FConfig.empty()) FConfig.emplace_back();
  // FPictureName starts out empty, so the flag is what lets a first, empty name through to set the
  // opacity.
  if (!FPictureApplied || FConfig[0] != FPictureName) {
    FPictureApplied = true;
    FPictureName = FConfig[0];
    if (FPictureName.empty()) {
      delete FPicture;
      FPicture = nullptr;
    } else {
      if (!FPicture) {
        FPicture = new QLabel(this);
        FPicture->setObjectName("Picture");
      }
      std::filesystem::path file(FPictureName);
      // A relative name is resolved for loading only; FPictureName keeps the text as given, and
      // that is what StoreConfig writes back.
      if (file.is_relative()) file = std::filesystem::path(AppContext().StartPath) / file;
      QPixmap pixmap;
      ++FPictureLoads;
      // A picture that cannot be loaded is dropped without a message; its name stays, so
      // it is not tried again until the line changes.
      if (pixmap.load(QString::fromStdString(file.string())) && !pixmap.isNull()) {
        FPicture->setPixmap(pixmap);
        // The label needs its size before ProposeSize runs, because AdjustSize replaces the
        // proposed size with the label's.
        FPicture->setGeometry(0, 0, pixmap.width(), pixmap.height());
        FPicture->show();
        SetOpaque(true);
        ProposeSize(pixmap.size());
      } else {
        delete FPicture;
        FPicture = nullptr;
      }
    }
    if (!FPicture) SetOpaque(false);
  }
  // Done on every apply, so the picture also goes beneath children added since the last one.
  if (FPicture) FPicture->lower();
}

void CViewWindow::StoreConfig() {
  if (FConfig.empty()) FConfig.emplace_back();
  FConfig[0] = FPictureName;
}

void CViewWindow::AdjustSize(QSize& size) {
  if (FPicture) size = FPicture->size();
  // The host is asked after the picture, so its answer wins.
  if (win::ISizeChanging* host = FView ? FView->Data.SizeChanging : nullptr) {
    SIZE s{size.width(), size.height()};
    host->SizeChanging(&s);
    size = QSize(s.cx, s.cy);
  }
}

void CViewWindow::ProposeSize(QSize size) {
  AdjustSize(size);
  // The geometry was already negotiated above; the flag keeps resizeEvent from asking the host a
  // second time.
  FAdjusting = true;
  setGeometry(0, 0, std::max(0, size.width()), std::max(0, size.height()));
  FAdjusting = false;
}

void CViewWindow::resizeEvent(QResizeEvent* event) {
  CTransparentControl::resizeEvent(event);
  if (FAdjusting) return;
  // Every resize reaches the host with the new client size; the host may answer another.
  QSize size = event->size();
  // Set before the host is asked, so that a resize the host makes during the call returns early
  // instead of recursing.
  FAdjusting = true;
  AdjustSize(size);
  if (size != this->size()) resize(std::max(0, size.width()), std::max(0, size.height()));
  FAdjusting = false;
}

void CViewWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (FCommands.empty()) return;
  FMenu->popup(event->globalPos());
  event->accept();
}

bool CViewWindow::IsLayoutChild(QWidget* child) const { return child != FPicture && child != FMenu; }

void CViewWindow::AlignCommand() {
  // The dialog works on copies, so cancelling leaves the shared grid untouched. Once accepted, the
  // new steps also apply to shift-dragging in all views.
  int gx = ControlsContext().GridWidth, gy = ControlsContext().GridHeight;
  if (!AlignDialog(gx, gy)) return;
  ControlsContext().GridWidth = gx;
  ControlsContext().GridHeight = gy;
  AlignToCurrentGrid(this, (FMenuFlags & mfSnapEnd) != 0, [this](QWidget* w) { return IsLayoutChild(w); });
}

void CViewWindow::SizesCommand() {
  // This refers to the one library-wide object, so the dialog starts from the same values
  // whichever view opens it.
  CSizeChoices& c = SizeChoices();
  if (!SizesDialog(c.Width, c.Height)) return;
  AlignSizes(this, c.Width, c.Height, [this](QWidget* w) { return IsLayoutChild(w); });
}

}  // namespace bp
