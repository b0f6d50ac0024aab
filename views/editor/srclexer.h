// The editor's lexer: colours the text through a compiled highlighting script, one line at a
// time, carrying the block-comment state in Scintilla's line states.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <vector>

#include "views/editor/highlight.h"

class CSrcLexer : public QsciLexerCustom {
  Q_OBJECT
 public:
  explicit CSrcLexer(QObject* parent = nullptr) : QsciLexerCustom(parent) {}

  // The script is shared (the parser cache owns it).
  void SetScript(CHighlightScript* script) { FScript = script; }
  CHighlightScript* Script() const { return FScript; }

  const char* language() const override { return "Tarlin"; }
  QString description(int style) const override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  void styleText(int start, int end) override;

  static QColor FromColorRef(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  }

 private:
  CHighlightScript* FScript = nullptr;
  std::vector<std::uint8_t> FStyles;  // one line's styles, reused
};
