/*
 * Ties a view to one device by name and takes it from binding through drawing to closing. Init
 * leaves a callback with the manager, which leads to DoInit; that stores the device, and InitView
 * marks the view ready and adds it to the device. FReady gates the rest: Draw does nothing without
 * it, and DoDone undoes the binding only while it is set. Done also forgets the device and gives
 * the view up for deletion. The window's settings are written and read back as five lines in one
 * fixed order.
 */
#include "views/deviceview.h"

#include <QApplication>
#include <QMenu>
#include <QShowEvent>

#include "core/components/language.h"
#include "core/stringlist.h"
#include "debugger/processor.h"
#include "devicehost/manager.h"
#include "gui/canvas.h"
#include "views/viewsupport.h"
#include "views/viewtexts.h"

using controls::CTransparentControl;
using core::CStrings;

using gui::CSysColor;
using gui::SysColor;

CDeviceView::CDeviceView(QWidget* owner) : CTransparentControl(owner) {}

// The derived part is already destroyed here, so DoDone reaches this class's ResetView and not an
// override.
CDeviceView::~CDeviceView() {
  DoDone();
  if (FDevice) FDevice->DelBad(this);
}

QString CDeviceView::GetDeviceName() const {
  if (FDevice) return QString::fromStdString(FDevice->GetNickname());
  return FDeviceName;
}

void CDeviceView::Loaded() {
  CTransparentControl::Loaded();
  Init();
}

void CDeviceView::Init() {
  FReady = false;
  if (!Manager || FDeviceName.isEmpty()) return;
  // The callback can outlive the view; the guarded pointer then reads null and the call is
  // dropped.
  QPointer<CDeviceView> self(this);
  Manager->AddLoadNotify(FDeviceName.toStdString(),
                         [self](CDevice* device, CProcessorBase* processor) {
                           if (self) self->DoInit(device, dynamic_cast<CProcessor*>(processor));
                         },
                         {GetWindowCaption(), GetClassName(), FDeviceName.toStdString()});
}

void CDeviceView::SetPopupEnabled(bool on) {
  PopupEnabled = on;
  if (on && FDevice) MakePopup();
}

// One item: the view's settings dialog.
void CDeviceView::MakePopup() {
  if (FPopup) return;
  FPopup = new QMenu(this);
  QAction* item = FPopup->addAction(CViewTexts::Get().PropertiesName);
  item->setObjectName("PropertiesMI");
  connect(item, &QAction::triggered, this, [this] { Properties(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The item's text is the current language's when the menu opens.
  connect(this, &QWidget::customContextMenuRequested, FPopup, [this, item](const QPoint& at) {
    item->setText(CViewTexts::Get().PropertiesName);
    FPopup->popup(mapToGlobal(at));
  });
}

void CDeviceView::DoInit(CDevice* device, CProcessor* processor) {
  if (!device) {
    Done();
    return;
  }
  FDevice = device;
  FProcessor = processor;
  FDeviceName = QString::fromStdString(device->GetNickname());
  FCheckChanges = false;
  if (PopupEnabled) MakePopup();
  // An exception counts like a false result: the view goes to AddBad, and if FReady is still unset
  // the caption and texts are left alone.
  bool ok = false;
  try {
    ok = InitView();
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) device->AddBad(this);
  if (!FReady) return;
  UpdateCaptionIfNeed();
  // The language file's block of the view's class retexts it now and after a switch.
  core::RegisterTexts(this, GetClassName());
}

core::CAppContext* CDeviceView::App() const {
  CDevicesManager* manager = FDevice ? FDevice->GetManager() : nullptr;
  return manager ? &manager->App() : nullptr;
}

bool CDeviceView::InitView() {
  // Set before AddView, because Draw would turn away the draw that AddView causes while FReady is
  // false.
  FReady = true;
  FDevice->AddView(this);  // draws the view once
  return true;
}

void CDeviceView::ResetView() {
  if (FDevice) FDevice->DelView(this);
  // Closes a bracket still open from an edit, so the device's BeginUpdate is matched even when the
  // view goes away in the middle.
  if (FUpdateOpen && FDevice) FDevice->EndUpdate();
  FUpdateOpen = false;
  FReady = false;
}

void CDeviceView::Draw() {
  // FDrawing stops a draw that UpdateView itself sets off; DoDone sets it too, to hold off draws
  // during the reset.
  if (!FReady || FDrawing) return;
  if (!isVisible()) {
    FPendingDraw = true;
    return;
  }
  FPendingDraw = false;
  FDrawing = true;
  UpdateView();
  FDrawing = false;
  // DoInit clears this flag, so CheckChanges() is false during the first UpdateView after binding
  // and true from the next one on, unless it is disabled again.
  FCheckChanges = true;
  ++FDrawCount;
}

void CDeviceView::showEvent(QShowEvent* event) {
  CTransparentControl::showEvent(event);
  if (FPendingDraw) Draw();
}

void CDeviceView::DoDone() {
  if (!FReady) return;
  core::UnRegisterTexts(this);
  const bool drawing = FDrawing;
  FDrawing = true;
  ResetView();
  FDrawing = drawing;
  if (FPopup) {
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Deleting the menu nulls FPopup and removes the connection that has it as context, so a later
    // MakePopup starts afresh.
    delete FPopup;
  }
}

// DoDone comes first because ResetView still needs FDevice. Without OnDelete the deletion waits
// for the event loop, so a caller still inside the view can return.
void CDeviceView::Done() {
  DoDone();
  // The device may go away before this view is deleted: forget it now.
  if (FDevice) FDevice->DelBad(this);
  FDevice = nullptr;
  FProcessor = nullptr;
  if (OnDelete)
    OnDelete(this);
  else
    deleteLater();
}

bool CDeviceView::IsBadView() {
  if (FReady) return false;
  Done();
  return true;
}

void CDeviceView::UpdateCaptionIfNeed() {
  QWidget* host = Host();
  if (FWindowCaption.isEmpty() || !host) return;
  QWidget* first = nullptr;
  for (QObject* o : host->children())
    if ((first = qobject_cast<QWidget*>(o))) break;
  if (first != this) return;
  if (host->metaObject()->indexOfProperty("Caption") >= 0)
    host->setProperty("Caption", FWindowCaption);
  else
    host->setWindowTitle(FWindowCaption);
}

void CDeviceView::FollowLanguage(const CCaptionWords& before) {
  const QString made = MadeCaption(before);
  if (made.isEmpty() || FWindowCaption != made) return;
  FWindowCaption = MadeCaption(CViewTexts::Get().CaptionWords());
  UpdateCaptionIfNeed();
}

void CDeviceView::DoSize(QSize&) {}

void CDeviceView::SetSettings(const std::string& device, const CStrings& lines) {
  FDeviceName = QString::fromStdString(device);
  int index = 0;
  SetProps(&lines, index);
}

void CDeviceView::ShowWindow() {
  QWidget* host = Host();
  if (!host) return;
  host->show();
  // A window of the document area shows through its frame.
  if (QWidget* frame = host->parentWidget(); frame && frame->inherits("QMdiSubWindow")) frame->show();
}

void CDeviceView::GetProps(CStrings& list) {
  QWidget* host = Host();
  list.Add(FWindowCaption.toStdString());
  list.Add(std::to_string(host ? host->width() : width()));
  list.Add(std::to_string(host ? host->height() : height()));
  list.Add(std::to_string(host ? host->geometry().x() : 0));
  list.Add(std::to_string(host ? host->geometry().y() : 0));
}

void CDeviceView::SetProps(const CStrings* lines, int& index) {
  QWidget* host = Host();
  if (!lines) {
    FWindowCaption.clear();
    if (host) host->setGeometry(0, 0, 64, 64);
    return;
  }
  // Checked before anything is read, so short settings change neither caption nor window: with
  // index 0 and four lines, 5 > 4 throws.
  if (index < 0 || index + 5 > lines->Count()) throw std::runtime_error("settings end early");
  FWindowCaption = QString::fromStdString(lines->Get(index++));
  int numbers[4];
  for (int& n : numbers) n = views::SettingsLineToInt(lines->Get(index++));
  if (host) {
    host->resize(numbers[0], numbers[1]);
    // The size is read back from the host because resize keeps it within the window's minimum and
    // maximum.
    host->setGeometry(numbers[2], numbers[3], host->width(), host->height());
  }
}

void CDeviceView::BeginUpdate() {
  if (FUpdateOpen || !FDevice) return;
  FUpdateOpen = true;
  FDevice->BeginUpdate();
}

void CDeviceView::EndUpdate() {
  if (!FUpdateOpen) return;
  // Cleared first, so a call that comes back here from the device's EndUpdate finds nothing left
  // to close.
  FUpdateOpen = false;
  FDevice->EndUpdate();
}

namespace views {

QRgb MarkColor(CMark mark) {
  switch (mark) {
    case CMark::Changed: return qRgb(255, 0, 0);
    case CMark::Gray: return SysColor(CSysColor::clBtnShadow).rgb();
    case CMark::Normal: break;
  }
  return SysColor(CSysColor::clBtnText).rgb();
}

void Beep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

}  // namespace views
