// The watch view (expressions evaluated by the outside evaluator) and the host of a view
// that a device plug-in draws itself.
#pragma once

#include <memory>

#include "controls/levelsview.h"
#include "core/components/componentmodel.h"
#include "core/stringlist.h"
#include "objfile/esi.h"
#include "views/deviceview.h"

class CWatchEvaluator;
class CTracer;

// The watch expressions of a processor: each line is a node of the evaluator, computed again
// at every draw in the processor's current scope; an array or a record opens into its
// elements or members, and a value that names a place can be edited in place.
class CWatchView : public CDeviceView {
  Q_OBJECT
  Q_PROPERTY(int NameWidth MEMBER NameWidth)
  Q_PROPERTY(int LinesCount MEMBER LinesCount)
  Q_PROPERTY(core::CStrings* ListVars READ GetListVars WRITE SetListVars)
 public:
  QString MadeCaption(const CCaptionWords& w) const override { return w.Exps; }
  Q_INVOKABLE explicit CWatchView(QWidget* owner = nullptr);
  ~CWatchView() override;
  int NameWidth = 120, LinesCount = 8;
  // The expressions: the list's top level while the view is ready, the stored lines otherwise.
  core::CStrings* GetListVars();
  void SetListVars(core::CStrings* list) { AssignList(FListVars, list); }
  controls::CFlatLevelsView* List() const { return FList; }
  // The scope the expressions are evaluated in (null: the global one).
  void SetScope(const dbg::CAreaInfo* scope);
  void DoSize(QSize& size) override;
  // Caption, width, lines and name width; applied on OK.
  bool Properties() override;

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;

 private:
  core::CStringList FListVars;
  controls::CFlatLevelsView* FList = nullptr;
  std::unique_ptr<CWatchEvaluator> FEvaluator;
  CTracer* FTracer = nullptr;
};

// A view drawn by a device plug-in, parented to this control.
class CCustomView : public CDeviceView, public core::IComponentContainer {
  Q_OBJECT
  Q_PROPERTY(QString ViewType MEMBER ViewType)
  Q_PROPERTY(core::CStrings* Config READ GetConfig WRITE SetConfig)
 public:
  Q_INVOKABLE explicit CCustomView(QWidget* owner = nullptr);
  ~CCustomView() override;
  QString ViewType;
  // The plug-in view's configuration lines (empty without a plug-in view or when it refuses).
  core::CStrings* GetConfig();
  void SetConfig(core::CStrings* list);
  bool GetCustom() override { return true; }
  void DoSize(QSize& size) override;
  void GetProps(core::CStrings& list) override;
  void SetProps(const core::CStrings* lines, int& index) override;
  // The plug-in asks for a new size.
  void DoSizeChanging(int width, int height);
  // Caption (and the settings file); the plug-in view keeps its type.
  bool Properties() override;
  win::CDeviceViewData* PluginView() const { return FView; }
  // The plug-in's window is the plug-in's own, made again at binding: what it keeps goes
  // through Config, so none of its widgets is streamed, and a stream's are not taken in.
  std::vector<QObject*> StreamedChildren() const override { return {}; }
  void InsertStreamedChild(QObject* child) override { child->deleteLater(); }

 protected:
  bool InitView() override;
  void ResetView() override;
  void UpdateView() override;

 private:
  void SendConfig();
  class CHandlers;
  core::CStringList FConfig;
  win::CDeviceViewData* FView = nullptr;
  CHandlers* FHandlers = nullptr;
};
