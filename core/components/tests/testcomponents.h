// Components used by the tests of the component model.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "core/components/componentmodel.h"
#include "core/components/language.h"
#include "core/stringlist.h"

// An owned sub-object streamed inside its owner's properties.
class CTestFont : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name MEMBER Name)
  Q_PROPERTY(int Size MEMBER Size)
 public:
  explicit CTestFont(QObject* owner) : QObject(owner) {}
  QString Name = "Sans";
  int Size = 8;
};

class CTestItem : public QObject, public core::IStreamedComponent {
  Q_OBJECT
  Q_PROPERTY(int Tag MEMBER Tag)
  Q_PROPERTY(QString Caption MEMBER Caption)
  Q_PROPERTY(CAlign Align MEMBER Align)
  Q_PROPERTY(bool Visible MEMBER Visible)
  Q_PROPERTY(double Ratio MEMBER Ratio)
  Q_PROPERTY(QRect Bounds MEMBER Bounds)
  Q_PROPERTY(core::CStrings* Lines READ GetLines WRITE SetLines)
  Q_PROPERTY(core::CMethodRef OnClick MEMBER OnClick)
  Q_PROPERTY(CTestItem* Buddy MEMBER Buddy)
  Q_PROPERTY(CTestFont* Font READ GetFont)
  Q_PROPERTY(int Probe READ GetProbe WRITE SetProbe)
 public:
  enum CAlign { alNone, alTop, alBottom, alClient };
  Q_ENUM(CAlign)

  explicit CTestItem(QObject* owner = nullptr, const char* languageName = "CTestItem")
      : QObject(owner), FFont(new CTestFont(this)) {
    Lines.OnChange = [this](core::CStrings&) { ++LinesChanges; };
    if (core::AppContext().GlobalLanguage) core::AppContext().GlobalLanguage->Register(this, languageName);
  }
  ~CTestItem() override {
    if (core::AppContext().GlobalLanguage) core::AppContext().GlobalLanguage->UnRegister(this);
  }

  core::CStrings* GetLines() { return &Lines; }
  void SetLines(core::CStrings* lines) {
    if (lines && lines != &Lines) Lines.Assign(*lines);
  }
  CTestFont* GetFont() const { return FFont; }
  // A property whose setter lets a test look at the loading state in the middle of a read.
  int GetProbe() const { return Probe; }
  void SetProbe(int value) {
    Probe = value;
    if (value && ProbeHook()) ProbeHook()(this);
  }
  static std::function<void(CTestItem*)>& ProbeHook() {
    static std::function<void(CTestItem*)> hook;
    return hook;
  }

  Q_INVOKABLE Q_SCRIPTABLE void Reset() {
    ++Resets;
    ResetLog().push_back(this);
  }
  static std::vector<QObject*>& ResetLog() {
    static std::vector<QObject*> log;
    return log;
  }
  Q_INVOKABLE void Hidden() { ++Hiddens; }
  Q_INVOKABLE Q_SCRIPTABLE void WithArgument(int) { ++Hiddens; }

  void Loaded() override { ++LoadedCalls; }

  int Tag = 0;
  int Probe = 0;
  QString Caption;
  CAlign Align = alNone;
  bool Visible = true;
  double Ratio = 0;
  QRect Bounds;
  core::CStringList Lines;
  core::CMethodRef OnClick;
  CTestItem* Buddy = nullptr;
  int LinesChanges = 0;
  int Resets = 0;
  int Hiddens = 0;
  int LoadedCalls = 0;

 private:
  CTestFont* FFont;
};

class CTestForm : public CTestItem {
  Q_OBJECT
 public:
  explicit CTestForm(QObject* owner = nullptr) : CTestItem(owner, "CTestForm") {}
  std::vector<QObject*> Clicks;
 public slots:
  void ItemClick(QObject* sender) { Clicks.push_back(sender); }
};

class CTestButton : public CTestItem {
  Q_OBJECT
  // The values a stored button may hold; others make the file a damaged one.
  Q_CLASSINFO("Range Tag", "-5 1000")
 public:
  explicit CTestButton(QObject* owner = nullptr) : CTestItem(owner, "CTestButton") {}
};

// Never registered with the class registry: a stream naming it meets an unknown class.
class CTestStranger : public CTestItem {
  Q_OBJECT
 public:
  explicit CTestStranger(QObject* owner = nullptr) : CTestItem(owner, "CTestStranger") {}
};

// A component class declared in a C++ namespace: it is registered and stored under its
// own name, so moving a class into a namespace leaves every stored file readable.
namespace testns {
class CTestPanel : public CTestItem {
  Q_OBJECT
 public:
  explicit CTestPanel(QObject* owner = nullptr) : CTestItem(owner, "CTestPanel") {}
};
}  // namespace testns

void RegisterTestClasses();
