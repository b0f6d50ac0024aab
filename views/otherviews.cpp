/*
 * Runs two device views: one lists watch expressions with their values, the other gives its area
 * to a window drawn by a device plug-in. The watch view joins a level tree to the evaluator
 * through callbacks, so evaluator nodes travel through the tree as untyped pointers and come back
 * to be read, edited or released. The plug-in view has the device create its window, then trades
 * sizes and configuration text with it. In both, InitView builds the working objects and ResetView
 * takes them apart, while the expressions, or the type and configuration, stay in members that
 * outlive them.
 */
#include "views/otherviews.h"

#include "debugger/debugger.h"
#include "debugger/evalbridge.h"
#include "debugger/processor.h"
#include "debugger/tracer.h"
#include "devicehost/device.h"
#include "eval/expression.h"
#include "plugin/unknown.h"
#include "views/viewdialogs.h"
#include "views/viewsupport.h"
#include "views/viewtexts.h"

using controls::CFlatLevelsView;
using controls::CLevelTree;
using core::CStringList;
using core::CStrings;

// ---- watch

namespace {
IExpressionResult* Node(void* data) { return static_cast<IExpressionResult*>(data); }
}  // namespace

CWatchView::CWatchView(QWidget* owner) : CDeviceView(owner) {}

CWatchView::~CWatchView() { DoDone(); }

// While the list exists, its top level is first copied over the stored lines, so the caller sees
// the user's edits. The pointer is to the view's own member and must not be freed.
CStrings* CWatchView::GetListVars() {
  if (FList) FListVars.Assign(*FList->GetLevel0());
  return &FListVars;
}

void CWatchView::SetScope(const dbg::CAreaInfo* scope) {
  if (FEvaluator) FEvaluator->SetScope(scope);
  if (FList) FList->TreeChanged();
}

bool CWatchView::InitView() {
  CProcessor* p = Processor();
  if (!p) return false;
  // A new view asks for its caption and sizes; in job mode it takes the defaults.
  if (GetWindowCaptionQ().isEmpty()) {
    QString caption = CViewTexts::Get().ExpsName;
    if (!views::InJobMode()) {
      caption.clear();
      int w = std::max(width(), 240), lines = LinesCount, nameWidth = NameWidth;
      if (!App() || !WatchPropertiesExecute(*App(), caption, w, lines, nameWidth)) return false;
      resize(w, height());
      LinesCount = lines;
      NameWidth = nameWidth;
    }
    SetWindowCaption(caption);
  }
  FEvaluator = std::make_unique<CWatchEvaluator>(p);
  FList = new CFlatLevelsView(this);
  FList->SetLoaded(true);
  FList->CanAddItem = true;
  FList->SetNameWidth(NameWidth);
  CLevelTree& t = FList->Tree();
  // Without the evaluator the expressions are listed without values.
  t.OnGetLevelData = [this](void* parent, const std::string& name, int index, void*& data) -> std::string {
    IExpressionResult* node = nullptr;
    if (!parent) {
      // A top-level line keeps its text even when no node comes back. The callbacks below answer
      // for null data with an empty value, no children and no editing.
      node = FEvaluator->Evaluate(name);
      data = node;
      return name;
    }
    if (Node(parent)->GetChild(index, &node) != S_OK) node = nullptr;
    data = node;
    return node && node->GetName() ? node->GetName() : std::string();
  };
  // A node stored in the tree carries a reference, which is given back here when the tree drops
  // the line.
  t.OnDelLevelData = [](void* data) {
    if (data) Node(data)->Release();
  };
  t.OnGetValue = [](void* data) -> std::string {
    if (!data) return {};
    // Prepare has to come before the value is read, and likewise before the children are counted
    // below.
    Node(data)->Prepare();
    const char* v = Node(data)->GetValue();
    return v ? v : "";
  };
  t.OnGetChildsCount = [](void* data) {
    if (!data) return 0;
    Node(data)->Prepare();
    return std::max(0, Node(data)->GetChildCount());
  };
  t.OnCanEditValue = [](void* data, std::string& text) {
    if (!data || Node(data)->IsReadOnly()) return false;
    const char* edit = Node(data)->GetEditText();
    text = edit ? edit : "";
    return true;
  };
  // The evaluator writes the value; every view of the processor shows it, this one too.
  t.OnSetValue = [this](void* data, std::string& text) {
    if (data) Node(data)->SetValue(text.c_str());
    if (CProcessor* p = Processor()) p->FullUpdateViews();
    if (FList) FList->ValuesChanged();
    return false;
  };
  t.OnNameHint = [](void* data) -> std::string {
    const char* hint = data ? Node(data)->GetPrefix() : nullptr;
    return hint ? hint : "";
  };
  t.OnCanEditName = [](int level, void*) { return level == 0; };
  t.OnCanDelItem = [](int level, void*) { return level == 0; };
  FList->SetLevel0(&FListVars);
  // The expressions follow the program's current scope.
  if (auto* companion = dynamic_cast<CProcessorCompanion*>(p->GetCompanion())) {
    FTracer = &companion->Tracer;
    // The callback holds a raw pointer to this view, so ResetView must take the registration out,
    // under the same key, before the view goes.
    FTracer->AddToAreaList(this, [this](CTracer&, const dbg::CAreaInfo* scope) { SetScope(scope); });
  }
  FList->move(0, 0);
  // The height allows one line more than LinesCount, plus 4 pixels: 8 lines of 16 pixels give 16 *
  // 9 + 4 = 148. Properties uses the same formula.
  FList->resize(std::max(width(), 240), FList->LineHeight() * (LinesCount + 1) + 4);
  resize(FList->size());
  FList->show();
  return CDeviceView::InitView();
}

bool CWatchView::Properties() {
  if (!GetReady() || !FList) return false;
  QString caption = GetWindowCaptionQ();
  int w = width(), lines = LinesCount, nameWidth = NameWidth;
  if (!App() || !WatchPropertiesExecute(*App(), caption, w, lines, nameWidth)) return false;
  SetWindowCaption(caption);
  UpdateCaptionIfNeed();
  LinesCount = lines;
  NameWidth = nameWidth;
  FList->SetNameWidth(NameWidth);
  FList->resize(w, FList->LineHeight() * (LinesCount + 1) + 4);
  resize(FList->size());
  FList->update();
  return true;
}

// The size goes both ways: the list takes the offered one, LinesCount is recomputed from what
// fits, at least 1, and the caller gets back the size the list really has.
void CWatchView::DoSize(QSize& size) {
  if (!FList) return;
  FList->resize(size);
  LinesCount = std::max(1, FList->GetPageSize());
  resize(FList->size());
  size = FList->size();
}

// The scope callback is removed first, so that none arrives while the parts are being deleted. The
// expressions are saved before the list goes, and a later InitView hands them to the new list.
void CWatchView::ResetView() {
  if (FTracer) FTracer->RemoveFromAreaList(this);
  FTracer = nullptr;
  if (FList) FListVars.Assign(*FList->GetLevel0());
  delete FList;  // releases the lines before their evaluator goes
  FList = nullptr;
  FEvaluator.reset();
  CDeviceView::ResetView();
}

void CWatchView::UpdateView() {
  if (FList) FList->ValuesChanged();
}

// ---- plug-in views

class CCustomView::CHandlers final : public CUnknown<win::ISizeChanging> {
 public:
  explicit CHandlers(CCustomView* view) : FView(view) {}
  // The plug-in may keep this object after the view has let go of it; once ResetView has cleared
  // FView, a call changes nothing and still returns S_OK.
  HRESULT SizeChanging(SIZE* size) override {
    if (FView && size) FView->DoSizeChanging(size->cx, size->cy);
    return S_OK;
  }
  CCustomView* FView;
};

CCustomView::CCustomView(QWidget* owner) : CDeviceView(owner) {
  SetOpaque(false);  // the plug-in's window paints; around it the host shows through
  FConfig.OnChange = [this](CStrings&) { SendConfig(); };
}

CCustomView::~CCustomView() { DoDone(); }

// Changes made before a plug-in view exists or before loading has finished are not sent one by
// one; InitView passes the whole text on once the view is made.
void CCustomView::SendConfig() {
  if (!FView || !IsLoaded()) return;
  FView->View->SetConfig(FConfig.GetText("\r\n").c_str());
}

// The lines are read afresh from the plug-in on each call. OnChange is put aside meanwhile,
// because Clear and SetText would otherwise send the text back through SendConfig.
CStrings* CCustomView::GetConfig() {
  auto change = std::move(FConfig.OnChange);
  FConfig.OnChange = nullptr;
  FConfig.Clear();
  if (FView && FView->View->GetConfig() == S_OK && FView->ConfigText) FConfig.SetText(FView->ConfigText);
  FConfig.OnChange = std::move(change);
  return &FConfig;
}

void CCustomView::SetConfig(CStrings* list) { AssignList(FConfig, list); }

bool CCustomView::InitView() {
  CDevice* d = Device();
  HWND parent = static_cast<QWidget*>(this);
  FView = ViewType.isEmpty() ? nullptr : d->CreateView(ViewType.toStdString(), parent);
  if (!FView) {
    // A new view, or one whose type the device no longer has, asks for a type; in job mode
    // a new view takes the device's first type.
    CStringList types;
    d->GetDeviceViewsList(types);
    if (types.Count() > 0) {
      if (!views::InJobMode()) {
        QString caption = GetWindowCaptionQ();
        int index = -1;
        if (App() && CustomPropertiesExecute(*App(), caption, index, types.ToVector(), this) && index >= 0) {
          SetWindowCaption(caption);
          FView = d->CreateView(types.Get(index), parent);
        }
      } else if (ViewType.isEmpty()) {
        FView = d->CreateView(types.Get(0), parent);
      }
    }
  }
  // In job mode a stored type the device could not create ends here, since only an empty ViewType
  // is replaced by the first type.
  if (!FView) return false;
  ViewType = FView->Type ? FView->Type : "";
  // Our window exists already: the plug-in's window becomes its child now (and shows).
  FView->View->SetParentWindow(parent);
  FHandlers = new CHandlers(this);
  FView->SizeChanging = FHandlers;
  // The view fills its host window; the plug-in takes what it can of that size.
  if (Host() && !Host()->size().isEmpty()) resize(Host()->size());
  SIZE size{width(), height()};
  FView->View->SetSize(&size);
  // SetSize may alter the size it is given: offered 300 by 200, a plug-in that answers 256 by 200
  // gets a control of 256 by 200. An answer with a zero or negative side is ignored.
  if (size.cx > 0 && size.cy > 0) resize(size.cx, size.cy);
  FView->View->SetConfig(FConfig.GetText("\r\n").c_str());
  return CDeviceView::InitView();
}

bool CCustomView::Properties() {
  if (!GetReady() || !Device()) return false;
  CStringList types;
  Device()->GetDeviceViewsList(types);
  const views::CNames names = types.ToVector();
  auto it = std::find(names.begin(), names.end(), ViewType.toStdString());
  int index = it == names.end() ? -1 : int(it - names.begin());
  QString caption = GetWindowCaptionQ();
  // The type of an existing plug-in view stays: only the caption is applied.
  if (!App() || !CustomPropertiesExecute(*App(), caption, index, names, this)) return false;
  SetWindowCaption(caption);
  UpdateCaptionIfNeed();
  return true;
}

void CCustomView::ResetView() {
  if (FView) {
    FView->View->SetParentWindow(nullptr);
    FView->View->Release();
    FView = nullptr;
  }
  if (FHandlers) {
    // The back pointer is cleared before the reference is dropped, because the plug-in may still
    // hold one of its own.
    FHandlers->FView = nullptr;
    FHandlers->Release();
    FHandlers = nullptr;
  }
  CDeviceView::ResetView();
}

void CCustomView::UpdateView() {
  win::CDeviceViewsData* data = Device() ? Device()->GetViewsData() : nullptr;
  if (FView) FView->View->Update(data ? data->UpdateFlags : 0);
}

void CCustomView::DoSize(QSize& s) {
  if (!GetReady() || !FView) return;
  SIZE size{s.width(), s.height()};
  FView->View->SetSize(&size);
  s = QSize(size.cx, size.cy);
}

void CCustomView::DoSizeChanging(int width, int height) { setGeometry(0, 0, width, height); }

// The order is a format that SetProps reads back: the base class's lines, type, width, height,
// then the configuration.
void CCustomView::GetProps(CStrings& list) {
  CDeviceView::GetProps(list);
  list.Add(ViewType.toStdString());
  list.Add(std::to_string(width()));
  list.Add(std::to_string(height()));
  views::StringsToProps(list, *GetConfig());
}

void CCustomView::SetProps(const CStrings* lines, int& index) {
  CDeviceView::SetProps(lines, index);
  if (!lines) {
    ViewType.clear();
    resize(64, 64);
    FConfig.Clear();
    return;
  }
  // The base class has already moved index past its own lines. With 7 lines and index 5, 5 + 3 is
  // 8, so the read stops before any of this class's fields change.
  if (index + 3 > lines->Count()) throw std::runtime_error("settings end early");
  ViewType = QString::fromStdString(lines->Get(index++));
  int numbers[2];
  for (int& n : numbers) n = views::SettingsLineToInt(lines->Get(index++));
  resize(numbers[0], numbers[1]);
  views::PropsToStrings(lines, FConfig, nullptr, index);
}
