// The status line at the bottom of the main window: one text, the debugger's status, which
// follows every change of it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

#include "core/components/componentmodel.h"
#include "gui/widget.h"

class CStatusBar;

// The side that keeps the status text and a back reference to the one bar showing it.
class IStatusSource {
 public:
  virtual std::string StatusText() const = 0;
  virtual CStatusBar* GetStatusBar() const = 0;
  virtual void SetStatusBar(CStatusBar* bar) = 0;

 protected:
  ~IStatusSource() = default;
};

class CStatusBar : public gui::CWidget {
  Q_OBJECT
  Q_PROPERTY(QString FontName READ GetFontName WRITE SetFontName)
  Q_PROPERTY(QObject* Debugger READ GetDebugger WRITE SetDebugger)
  Q_PROPERTY(core::CMethodRef OnDestroy MEMBER OnDestroy)
 public:
  Q_INVOKABLE explicit CStatusBar(QWidget* owner = nullptr);
  ~CStatusBar() override;

  QString GetFontName() const { return font().family(); }
  // Sets the family and always the size 8 points.
  void SetFontName(const QString& name);
  QObject* GetDebugger() const { return FDebugger; }
  // Binds the bar (null unbinds it) and shows the source's status at once.
  void SetDebugger(QObject* debugger);
  void DoChangeStatus(const std::string& text);
  std::string Text() const { return FText; }

  core::CMethodRef OnDestroy;

 protected:
  void PaintClient(QPainter& painter) override;

 private:
  IStatusSource* Source() const;
  QPointer<QObject> FDebugger;
  std::string FText;
};
