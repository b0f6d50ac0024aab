/*
 * Colours the text of a QsciScintilla editor with a compiled highlighting script, and answers
 * QScintilla's questions about style names, colours and fonts from the same script. styleText is
 * asked for a range of positions but works in whole lines. It passes the state left by one line
 * into the scan of the next and stores it as Scintilla's line state, so a later call can start in
 * the middle of the text.
 */
#include "views/editor/srclexer.h"

#include <Qsci/qsciscintilla.h>

QString CSrcLexer::description(int style) const {
  if (FScript)
    for (const auto& n : FScript->StyleNames)
      if (n.Index == style) return QString::fromStdString(n.Name);
  // QScintilla takes an empty description to mean that the style is not in use.
  return style == 0 ? QStringLiteral("Text") : QString();
}

QColor CSrcLexer::defaultColor(int style) const {
  const CStyleRecord* r = FScript ? FScript->Styles.Find(style) : nullptr;
  return FromColorRef(r ? r->Fore : 0);
}

QColor CSrcLexer::defaultPaper(int style) const {
  const CStyleRecord* r = FScript ? FScript->Styles.Find(style) : nullptr;
  return FromColorRef(r ? r->Back : 0xFFFFFF);
}

QFont CSrcLexer::defaultFont(int style) const {
  QFont f(FScript ? QString::fromStdString(FScript->Styles.FontName) : QStringLiteral("Courier New"),
          FScript ? FScript->Styles.FontSize : CStyleSet::DefaultFontSize);
  f.setStyleHint(QFont::TypeWriter);
  if (const CStyleRecord* r = FScript ? FScript->Styles.Find(style) : nullptr) {
    f.setBold(r->Bold);
    f.setItalic(r->Italic);
    f.setUnderline(r->Underline);
  }
  return f;
}

void CSrcLexer::styleText(int start, int end) {
  QsciScintilla* e = editor();
  if (!e || !FScript) return;
  const long lines = e->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
  long line = e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
  const long lastLine = e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
  // A line starts in the state its predecessor ended in; the first line starts in state 0.
  int state =
      line > 0 ? int(e->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(line - 1))) : 0;
  for (; line < lines; ++line) {
    const long b = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long le = e->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const long next = line + 1 < lines ? e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                          static_cast<unsigned long>(line + 1))
                                       : le;
    const long length = next - b;
    // The room covers the line-end bytes as well. Growing to twice the need, 200 for a line of 100
    // bytes, saves a resize for each slightly longer line.
    if (FStyles.size() < size_t(length)) FStyles.resize(size_t(length) * 2);
    const char* text = reinterpret_cast<const char*>(
        e->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(b), long(le - b)));
    state = text ? FScript->ScanLine(std::string_view(text, size_t(le - b)), state, FStyles.data()) : 0;
    // The script does not scan the line-end bytes, and the reused buffer may still hold an earlier
    // line's styles there.
    for (long k = le - b; k < length; ++k) FStyles[size_t(k)] = 0;
    startStyling(int(b));
    e->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<unsigned long>(length),
                     reinterpret_cast<const char*>(FStyles.data()));
    // The old state is read before it is overwritten, as the stop test compares against it.
    // Opening a block comment changes the line's end state, so the lines below are restyled until
    // one ends as it did before.
    const int old = int(e->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(line)));
    if (old != state)
      e->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line), long(state));
    // Past the asked range, stop once a line ends in the state it had before.
    if (line >= lastLine && old == state) break;
  }
}
