/*
 * Paints one line of status text that a source object pushes through DoChangeStatus. Source and
 * bar refer to each other, so binding, rebinding and destruction keep both ends in step.
 */
#include "views/frame/statusbar.h"

#include <QFont>
#include <QPainter>

#include "core/components/language.h"

using core::CallEvent;
using gui::CAlign;
using gui::CharSize;
using gui::CWidget;

CStatusBar::CStatusBar(QWidget* owner) : CWidget(owner) {
  SetAlign(CAlign::alBottom);
  SetNonClient(QMargins(4, 2, 4, 2));
  SetFontName(font().family());
  setFixedHeight(CharSize(font()).height() + 8);
}

CStatusBar::~CStatusBar() {
  CallEvent(OnDestroy, static_cast<QObject*>(this));
  // The back reference is cleared just when it still names this bar; another bar may have taken
  // the source over.
  if (IStatusSource* s = Source(); s && s->GetStatusBar() == this) s->SetStatusBar(nullptr);
}

void CStatusBar::SetFontName(const QString& name) {
  QFont f = font();
  f.setFamily(name);
  f.setPointSize(8);
  setFont(f);
  setFixedHeight(CharSize(f).height() + 8);
}

IStatusSource* CStatusBar::Source() const {
  return FDebugger ? dynamic_cast<IStatusSource*>(FDebugger.data()) : nullptr;
}

void CStatusBar::SetDebugger(QObject* debugger) {
  // The old source lets go before FDebugger changes, because Source() reads that field.
  if (IStatusSource* old = Source(); old && old->GetStatusBar() == this) old->SetStatusBar(nullptr);
  FDebugger = debugger;
  if (IStatusSource* s = Source()) {
    s->SetStatusBar(this);
    DoChangeStatus(s->StatusText());
  }
}

void CStatusBar::DoChangeStatus(const std::string& text) {
  FText = text;
  update();
}

void CStatusBar::PaintClient(QPainter& painter) {
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(0, 0, ClientWidth(), ClientHeight()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(FText));
}
