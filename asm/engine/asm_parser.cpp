// The assembler object's analyser callbacks, statement state and line preprocessing
// (conditionals, includes, defines and macros).
#include "asm/engine/asm_parser.h"

#include <cstring>

#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/literals.h"
#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_path.h"

namespace Tolm {

// ---------------------------------------------------------------- analyser library

void CParserLibrary::Load(const CString& path) {
  dll_.Load(path, true);
  entry_ = reinterpret_cast<CreateOmnilexInstanceProc>(dll_.GetProc(kCreateOmnilexInstanceName));
  if (!entry_) throw CStrException(CString("Can't find 'CreateOmnilexInstance' in") + path);
}

IOmnilexAnalyzer* CParserLibrary::CreateAnalyzer(IOmnilexExternal* external) {
  if (!entry_) throw CStrException("Parser library not loaded");
  // The instance is needed just to obtain the analyzer and is released before the result is
  // tested, so the failure paths below do not keep it. The returned reference belongs to the
  // caller: CAsmParser gives it up in StopAnalyzer or in its destructor.
  IOmnilexInstance* instance = nullptr;
  if (!entry_(&instance) || !instance) throw CStrException("Error creating Omnilex instance");
  IOmnilexAnalyzer* analyzer = nullptr;
  const bool ok = instance->GetAnalyzerInterface(external, &analyzer);
  instance->Release();
  if (!ok) throw CStrException("Error creating Omnilex analyzer");
  if (!analyzer) throw CStrException("Omnilex analyzer instance not assigned");
  return analyzer;
}

// ---------------------------------------------------------------- name stack

const CNameStack::Entry& CNameStack::Top() const {
  // An empty stack is reported as a syntax error, so a missing operand fails the statement instead
  // of reading past the stack. Use the returned reference before Pop, which destroys the entry.
  if (items_.empty()) throw CStrException(GetMessageText(Msg::SyntaxError));
  return items_.back();
}

void CNameStack::Pop() {
  if (!items_.empty()) items_.pop_back();
}

std::int32_t CNameStack::TopNumber() const { return StringToNumber(TopName()); }

// The limit itself is allowed: with limit 7, 0 and 7 pass while -1 and 8 throw. The name stays on
// the stack.
std::int32_t CNameStack::TopIndex(std::int32_t limit) const {
  const std::int32_t v = TopNumber();
  if (v < 0 || v > limit) throw CStrException(GetMessageText(Msg::InvalidRange));
  return v;
}

// The text still has its quotes, so 'A' is three characters long and the value is the one at index
// 1. Anything shorter gives 0.
int CNameStack::TopChar() const {
  const std::string& t = Top().text;
  return t.size() >= 3 ? static_cast<unsigned char>(t[1]) : 0;
}

std::vector<std::uint8_t> CNameStack::TopCharBytes(std::size_t size) const {
  std::vector<std::uint8_t> out(size, 0);
  if (size) out[0] = static_cast<std::uint8_t>(TopChar());
  return out;
}

// Copies at most four bytes: with a size of 2 the first two bytes of the float in host order are
// kept, with 8 the last four stay zero.
std::vector<std::uint8_t> CNameStack::TopFloatBytes(std::size_t size) const {
  std::vector<std::uint8_t> out(size, 0);
  const float f = ParseFloat(TopName());
  std::memcpy(out.data(), &f, size < 4 ? size : 4);
  return out;
}

// Drops the first and last characters, the quotes, and stores the rest backwards, so the last
// character lands in byte 0. "AB" in 4 bytes gives 'B', 'A', 0, 0; "ABC" in 2 bytes gives 'C', 'B'
// and loses the 'A'.
std::vector<std::uint8_t> CNameStack::TopStringBytes(std::size_t size) const {
  std::vector<std::uint8_t> out(size, 0);
  const std::string& t = Top().text;
  if (t.size() < 2) return out;
  const std::string inner = t.substr(1, t.size() - 2);
  for (std::size_t i = 0; i < size && i < inner.size(); ++i)
    out[i] = static_cast<std::uint8_t>(inner[inner.size() - 1 - i]);
  return out;
}

// ---------------------------------------------------------------- parser

CAsmParser::CAsmParser(CSourceJob* job) : job_(job) {
  expr_ = job_->NewExpression();
  job_->SetParser(this);
}

CAsmParser::~CAsmParser() {
  if (analyzer_) analyzer_->Release();
  analyzer_ = nullptr;
  for (CExpression* e : exprs_) job_->FreeExpression(e);
  job_->FreeExpression(expr_);
  job_->SetParser(nullptr);
}

void CAsmParser::OnAction(int) {}

void CAsmParser::OnName(const char* text) { names_.Push(GetLine(), GetColumn(), text); }

// The last position is remembered, so messages still have a place once StopAnalyzer has cleared
// the analyzer.
int CAsmParser::GetLine() {
  if (analyzer_) tokenLine_ = analyzer_->GetLine();
  return tokenLine_;
}

int CAsmParser::GetColumn() {
  if (analyzer_) tokenColumn_ = analyzer_->GetColumn();
  return tokenColumn_;
}

// The order matters: the position is read while the analyzer can still give it, and analyzer_ is
// cleared before Stop, so callbacks made meanwhile find no analyzer and the destructor does not
// release it a second time.
void CAsmParser::StopAnalyzer() {
  if (!analyzer_) return;
  GetLine();
  GetColumn();
  IOmnilexAnalyzer* a = analyzer_;
  analyzer_ = nullptr;
  a->Stop();  // gives up our reference
}

namespace {

// The text of a message about a line of file: inside an included file, prefixed with that
// file's name (relative to the source's folder when it lies there).
std::string_view ShortName(CSourceJob* job, std::string_view name) {
  const CSourceFile* root = job ? job->Files().Root() : nullptr;
  const std::string_view folder = root ? root->folder.View() : std::string_view();
  if (!folder.empty() && name.size() > folder.size() && name.substr(0, folder.size()) == folder) {
    name.remove_prefix(folder.size());
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  }
  return name;
}

CString TextAt(CSourceJob* job, const CSourceFile* file, int line, const char* text) {
  if (!text) text = "";
  if (!job) return CString(text);
  if (!file) file = job->Files().Current();
  if (!file || file == job->Files().Root() || line <= 0) return CString(text);
  if (!file->written.IsEmpty()) return file->written + " : " + text;
  return CString(ShortName(job, file->path.View())) + " : " + text;
}

}  // namespace

void CAsmParser::ReportError(int line, int column, const char* text) { ReportErrorIn(nullptr, line, column, text); }

// The count matters beyond the message: Run returns failure and skips the symbol checks once
// errors_ is not zero. Warnings do not touch it.
void CAsmParser::ReportErrorIn(const CSourceFile* file, int line, int column, const char* text) {
  ++errors_;
  SendError(line, column, TextAt(job_, file, line, text).c_str());
}

void CAsmParser::ReportWarningIn(const CSourceFile* file, int line, int column, const char* text) {
  SendWarning(line, column, TextAt(job_, file, line, text).c_str());
}

void CAsmParser::OnError(int kind, int line, int column, const char*, const char* text, int detail) {
  const CBackEndInfo& b = BackEnd();
  CString message;
  // ExpandLine stored the first word and the position of the token after it. A label error at
  // exactly that position means the analyser stumbled on the second token, so the message is moved
  // back to the word itself.
  if (kind == kOmnilexSyntaxError && detail == b.LabelErrorDetail && !lineWord_.empty() && line == afterWordLine_ &&
      column == afterWordColumn_) {
    // The first word of the line was taken for a label without its colon because it is no
    // instruction or directive: name the word (a misspelt mnemonic, mostly).
    message = CString(GetMessageText(Msg::UnknownInstructionOrDirective)) + " '" + lineWord_.c_str() + "'";
    line = lineWordLine_;
    column = lineWordColumn_;
  } else if (b.Revision == EngineRevision::kCpu8086 && kind == 1 && detail == b.LabelErrorDetail &&
             detail != b.DirectiveErrorDetail && detail != b.InstructionErrorDetail) {
    message = GetMessageText(Msg::InvalidInstructionOrLabel);
  } else if (b.Revision == EngineRevision::kCpu8086 && kind == 2 && text &&
             (static_cast<unsigned char>(text[0]) & 0x80)) {
    // The whole character (a UTF-8 sequence) is named.
    std::size_t len = 1;
    while (text[len] && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) ++len;
    message = CString(GetMessageText(Msg::InvalidSymbol)) + " '";
    message.Append(text, len);
    message.Append("' - ");
    message.Append(GetMessageText(Msg::RussianLetter));
  } else if (kind == kOmnilexCannotOpen && text) {
    const CString name(ShortName(job_, text));
    message = ComposeAnalyserError(kind, detail, name.c_str(), b.DirectiveErrorDetail, b.InstructionErrorDetail,
                                   b.LabelErrorDetail);
  } else {
    message =
        ComposeAnalyserError(kind, detail, text, b.DirectiveErrorDetail, b.InstructionErrorDetail, b.LabelErrorDetail);
  }
  lastMessage_ = message;
  ReportError(line, column, message);
}

void CAsmParser::OnSourceFile(COmnilexToken* token) {
  if (token) job_->SourceFileChanged(token->file);
}

COmnilexToken* CAsmParser::NextToken() { return analyzer_ ? analyzer_->NextToken() : nullptr; }

void CAsmParser::ResetStatement() {
  ints_.Clear();
  for (CExpression* e : exprs_) job_->FreeExpression(e);
  exprs_.clear();
  names_.Clear();
  job_->StatementValues().clear();
  pendingLabel_ = nullptr;
  itemList_ = nullptr;
  // An expression left half-built by a failed action starts again.
  job_->FreeExpression(expr_);
  expr_ = job_->NewExpression();
}

// The finished expression is queued and a fresh one installed before End runs, so if End throws,
// the expression is still in exprs_, where ResetStatement or the destructor frees it, and expr_ is
// not left pointing to it.
void CAsmParser::EndExpression() {
  CExpression* e = expr_;
  expr_ = job_->NewExpression();
  exprs_.push_back(e);
  e->End(GetLine(), GetColumn());
}

// Hands out expressions in the order they were written. One with several uses can stay at the
// front, so that the next call gets the same pointer; the caller must not free it while it is
// queued. An empty queue gives null.
CExpression* CAsmParser::TakeExpression() {
  if (exprs_.empty()) return nullptr;
  CExpression* e = exprs_.front();
  if (e->Uses() > 1 && !e->Uninitialised()) return e;
  exprs_.pop_front();
  return e;
}

CExpression* CAsmParser::TakeNewestExpression() {
  if (exprs_.empty()) return nullptr;
  CExpression* e = exprs_.back();
  exprs_.pop_back();
  return e;
}

std::int32_t CAsmParser::TakeConstant(const CString& failText) { return TakeConstant(failText.c_str()); }

std::int32_t CAsmParser::TakeConstant(const char* failText) {
  // Read before the take, because an expression with several uses may stay in the queue. Freeing
  // it on failure would leave a dangling pointer there that ResetStatement frees again.
  const bool many = !exprs_.empty() && exprs_.front()->Uses() > 1;
  CExpression* e = TakeExpression();
  std::int32_t v = 0;
  if (!e) throw CPosException(failText, GetLine(), GetColumn());
  if (!e->GetConstant(v)) {
    if (!many) job_->FreeExpression(e);
    throw CPosException(failText, GetLine(), GetColumn());
  }
  return v;
}

// Loads the grammar, opens the source and parses it, during which the analyser calls back into
// this object. The two exception types caught below end as counted reports: positioned ones keep
// their line and column, the others go to 0, 0.
bool CAsmParser::Run() {
  try {
    const std::string defines = job_->Run()->GetDefinesText();
    analyzer_ = job_->Run()->Parser().CreateAnalyzer(this);
    if (job_->SourcePath().IsEmpty()) throw CStrException(GetMessageText(Msg::FileNameNotSpecified));
    void* module = OmnilexModuleOf(reinterpret_cast<const void*>(&BackEnd));
    const int id = job_->Run()->GrammarId();
    if (!analyzer_->LoadGrammarResource(module, id, "ARRFILE")) {
      // A grammar that does not load fails the source even when the analyser said nothing.
      if (errors_ == 0)
        ReportError(0, 0, CString(GetMessageText(Msg::InvalidArrFile)) + " ARRFILE " + CString::FromUnsigned(static_cast<unsigned>(id)));
    } else {
      const CString path = job_->Files().Root()->path;
      if (!analyzer_->GetSource()->Open(path.c_str())) {
        if (errors_ == 0) ReportError(0, 0, CString(GetMessageText(Msg::CantOpenInclude)) + " " + path);
      } else {
        if (!defines.empty())
          analyzer_->ParseWithDefines(nullptr, nullptr, defines.c_str());
        else
          analyzer_->Parse();
        if (errors_ == 0) {
          job_->Aliases().PublishConstants(job_->Symbols());
          job_->Symbols().CheckSymbols();
        }
      }
    }
    // Runs even when the grammar or the source did not load, so an override must cope with a
    // source that was not parsed.
    OnParsed();
  } catch (const CPosException& e) {
    ReportError(e.Line(), e.Column(), e.Text());
  } catch (const CStrException& e) {
    ReportError(0, 0, e.Text());
  }
  return errors_ == 0;
}

// ---------------------------------------------------------------- preprocessing

bool CAsmParser::IsLineEnd(COmnilexToken* t) const {
  // Null counts as a line end, so loops that read up to the end also stop when no tokens are left.
  if (!t) return true;
  const CBackEndInfo& b = BackEnd();
  return t->type == b.EndOfLineToken || t->type == b.EndOfSourceToken || t->type == kOmnilexEndOfSource;
}

COmnilexToken* CAsmParser::ReadToken() {
  const int blank = BackEnd().BlankToken;
  COmnilexToken* t = NextToken();
  while (t && blank != -1 && t->type == blank) {
    if (analyzer_) analyzer_->TokenTaken(t);
    t = NextToken();
  }
  if (t && analyzer_) analyzer_->TokenTaken(t);
  return t;
}

// Consumes the line end as well. A caller that has already read it must not call this, or the
// following line is lost; hence the IsLineEnd tests before some of the calls.
void CAsmParser::SkipLine() {
  for (;;) {
    COmnilexToken* t = NextToken();
    if (!t) return;
    if (analyzer_) analyzer_->TokenTaken(t);
    if (IsLineEnd(t)) return;
  }
}

// Saves the outer state, then sets skipping_ for this branch and elseValue_ for the skipping_ that
// $ELSE will install. A true condition gives false and true, a false one true and false. Inside
// skipped text, skipping_ stays set whatever the condition.
void CAsmParser::PushCondition(bool condition) {
  conds_.push_back({1, skipping_, elseValue_});
  if (skipping_) {
    elseValue_ = false;
  } else {
    skipping_ = !condition;
    elseValue_ = condition;
  }
}

void CAsmParser::DoElse() {
  // State 3 marks that $ELSE was seen, so a second one is reported. When the surrounding text is
  // skipped, skipping_ stays as it is and neither branch is assembled.
  if (!conds_.empty() && conds_.back().state != 3) {
    conds_.back().state = 3;
    if (!conds_.back().skipping) skipping_ = elseValue_;
  } else {
    ReportTokenError((CString(GetMessageText(Msg::Unexpected)) + " $ELSE").c_str());
  }
}

void CAsmParser::DoEndif() {
  if (!conds_.empty()) {
    skipping_ = conds_.back().skipping;
    elseValue_ = conds_.back().elseValue;
    conds_.pop_back();
  } else {
    ReportTokenError((CString(GetMessageText(Msg::Unexpected)) + " $ENDIF").c_str());
  }
}

CMacroEntry* CAsmParser::FindMacro(const char* name, std::size_t length) const {
  if (macros_.empty()) return nullptr;
  auto it = macros_.find(std::string_view(name, length));
  return it == macros_.end() ? nullptr : it->second.get();
}

// Appends the rest of the line to the definition being read. keepLineEnd is set for the lines of a
// macro body; a define is stored without its end so it can stand in the middle of a line. With
// keepLineEnd, an end of source is stored as an end of line.
bool CAsmParser::ReadMacroLine(bool keepLineEnd) {
  const CBackEndInfo& b = BackEnd();
  for (;;) {
    COmnilexToken* t = ReadToken();
    if (!t) return false;
    if (IsLineEnd(t)) {
      if (keepLineEnd) {
        if (t->type != b.EndOfLineToken) t->type = b.EndOfLineToken;
        defining_->body.push_back(t);
      }
      return true;
    }
    if (defining_->kind == 2 && !defining_->params.empty() && IsType(t, b.IdentifierToken)) {
      const std::string_view text(t->text, static_cast<std::size_t>(t->length));
      t->link = nullptr;
      for (std::size_t i = 0; i < defining_->params.size(); ++i)
        if (CompareNoCase(text, defining_->params[i]) == 0) {
          // The index is stored plus one so that a null link can mean a plain token: the first
          // parameter gives 1, the second 2. Expand subtracts the one again.
          t->link = reinterpret_cast<void*>(i + 1);
          break;
        }
    } else {
      t->link = nullptr;
    }
    defining_->body.push_back(t);
  }
}

// Commas are skipped wherever they stand, so "a, b" and "a b" give the same two parameters. Any
// other token is reported and ends the list at the names read so far.
bool CAsmParser::ReadMacroParameters() {
  const CBackEndInfo& b = BackEnd();
  for (;;) {
    COmnilexToken* t = ReadToken();
    if (IsLineEnd(t)) return true;
    if (IsType(t, b.CommaToken)) continue;
    if (IsType(t, b.IdentifierToken)) {
      defining_->params.emplace_back(t->text, static_cast<std::size_t>(t->length));
      continue;
    }
    ReportError(t->line, t->column, CString("MACRO : ") + GetMessageText(Msg::InvalidParameter));
    SkipLine();
    return false;
  }
}

// Kind 0 comes from the equate token, 1 from the set token and 2 from the macro token. A name that
// is already taken gives false, unless the existing entry has kind 1, whose body is then replaced.
bool CAsmParser::DefineMacro() {
  CMacroEntry* old = FindMacro(defining_->name.data(), defining_->name.size());
  if (old) {
    if (old->kind != 1) return false;
    old->body = std::move(defining_->body);
  } else {
    const std::string name = defining_->name;
    old = defining_.get();
    macros_.emplace(name, std::move(defining_));
  }
  if (old->body.size() == 1) {
    COmnilexToken* t = old->body[0];
    const std::string text(t->text, static_cast<std::size_t>(t->length));
    job_->Aliases().Define(old->name.c_str(), t->type, text.c_str(), &job_->Names());
  }
  return true;
}

// Handles one line from its first token. The order of the tests matters: conditionals come first,
// so nested ones are counted inside skipped text and those in a macro body are evaluated while it
// is being defined. Skipped text comes next, then the body of an open macro, and after that
// includes, definitions and ordinary lines. True comes from the end-of-source test alone.
bool CAsmParser::PreprocessLine(COmnilexToken* token) {
  const CBackEndInfo& b = BackEnd();
  tokenLine_ = token->line;
  tokenColumn_ = token->column;
  const int type = token->type;
  if (analyzer_) analyzer_->TokenTaken(token);

  if (IsType(token, b.IfdefToken) || IsType(token, b.IfdefToken2) || IsType(token, b.IfndefToken)) {
    const bool negate = IsType(token, b.IfndefToken);
    COmnilexToken* t = ReadToken();
    if (IsType(t, b.IdentifierToken)) {
      const bool found = FindMacro(t->text, static_cast<std::size_t>(t->length)) != nullptr;
      PushCondition(negate ? !found : found);
    } else {
      ReportError(t ? t->line : tokenLine_, t ? t->column : tokenColumn_,
                  CString(negate ? "$IFNDEF " : "$IFDEF ") + GetMessageText(Msg::InvalidParameter));
    }
    if (!IsLineEnd(t)) SkipLine();
    return false;
  }
  if (IsType(token, b.ElseToken)) {
    DoElse();
    SkipLine();
    return false;
  }
  if (IsType(token, b.EndifToken)) {
    DoEndif();
    SkipLine();
    return false;
  }
  if (skipping_) {
    if (!IsLineEnd(token)) SkipLine();
    return false;
  }
  if (defining_) {
    if (IsLineEnd(token)) {
      if (type == b.EndOfLineToken) defining_->body.push_back(token);  // an empty body line
      return false;
    }
    if (IsType(token, b.EndmToken)) {
      DefineMacro();
      defining_.reset();
      SkipLine();
      return false;
    }
    token->link = nullptr;
    if (defining_->kind == 2 && IsType(token, b.IdentifierToken)) {
      const std::string_view text(token->text, static_cast<std::size_t>(token->length));
      for (std::size_t i = 0; i < defining_->params.size(); ++i)
        if (CompareNoCase(text, defining_->params[i]) == 0) {
          token->link = reinterpret_cast<void*>(i + 1);
          break;
        }
    }
    defining_->body.push_back(token);
    ReadMacroLine(true);
    return false;
  }
  if (IsType(token, b.IncludeToken)) {
    COmnilexToken* t = ReadToken();
    if (!IsType(t, b.StringToken) || t->length < 2) {
      ReportError(t ? t->line : tokenLine_, t ? t->column : tokenColumn_, CString("$INCLUDE : ") + GetMessageText(Msg::InvalidParameter));
      if (!IsLineEnd(t)) SkipLine();
      return false;
    }
    // Include names written with backslashes (sources from other systems) use '/'.
    std::string file(t->text + 1, static_cast<std::size_t>(t->length - 2));
    for (char& c : file)
      if (c == '\\') c = '/';
    const CString name(file.c_str());
    const CString path = job_->Files().ResolveInclude(name);
    if (analyzer_) analyzer_->GetSource()->Open(path.c_str());
    return false;
  }
  if (type == b.EndOfSourceToken || type == kOmnilexEndOfSource) return true;
  if (IsType(token, b.IdentifierToken)) {
    // The second token tells a definition, such as a name followed by the macro token, from an
    // ordinary line. It has then been read, so ExpandLine gets both.
    COmnilexToken* next = ReadToken();
    if (next && (IsType(next, b.MacroToken) || IsType(next, b.EquateToken) || IsType(next, b.SetToken))) {
      const std::string name(token->text, static_cast<std::size_t>(token->length));
      if (IsType(next, b.MacroToken)) {
        if (FindMacro(name.data(), name.size())) {
          ReportTokenError((CString(name.c_str()) + " " + GetMessageText(Msg::AlreadyDefined)).c_str());
          SkipLine();
          return false;
        }
        defining_ = std::make_unique<CMacroEntry>();
        defining_->name = name;
        defining_->kind = 2;
        ReadMacroParameters();
        return false;
      }
      defining_ = std::make_unique<CMacroEntry>();
      defining_->name = name;
      defining_->kind = IsType(next, b.EquateToken) ? 0 : 1;
      ReadMacroLine(false);
      if (!DefineMacro()) ReportTokenError((CString(name.c_str()) + " " + GetMessageText(Msg::AlreadyDefined)).c_str());
      defining_.reset();
      return false;
    }
    ExpandLine(token, next);
    return false;
  }
  ExpandLine(token, nullptr);
  return false;
}

void CAsmParser::ExpandLine(COmnilexToken* first, COmnilexToken* second) {
  const CBackEndInfo& b = BackEnd();
  if (second && IsType(first, b.IdentifierToken)) {
    lineWord_.assign(first->text, static_cast<std::size_t>(first->length));
    lineWordLine_ = first->line;
    lineWordColumn_ = first->column;
    afterWordLine_ = second->line;
    afterWordColumn_ = second->column;
  } else {
    lineWord_.clear();
  }
  // With no define or macro there is nothing to replace: the tokens read go back and the
  // analyser reads the rest of the line itself, without a round through this object.
  if (macros_.empty()) {
    for (COmnilexToken* t : {first, second}) {
      if (!t) continue;
      // The last line of a source may have no line break; its end of source is turned into an end
      // of line so the statement is still closed.
      if (t->type == b.EndOfSourceToken && b.EndOfLineToken != -1) t->type = b.EndOfLineToken;
      if (analyzer_) analyzer_->PushBack(t);
    }
    return;
  }
  lineBuffer_.clear();
  lineBuffer_.push_back(first);
  if (second) lineBuffer_.push_back(second);
  for (COmnilexToken*& t : lineBuffer_)
    if (t && t->type == b.EndOfSourceToken && b.EndOfLineToken != -1) t->type = b.EndOfLineToken;
  while (!IsLineEnd(lineBuffer_.back())) {
    COmnilexToken* t = NextToken();
    if (!t) break;
    if (t->type == b.EndOfSourceToken && b.EndOfLineToken != -1) t->type = b.EndOfLineToken;
    lineBuffer_.push_back(t);
  }
  // A public line names symbols: a number define of that name becomes a public constant
  // (PublishConstants) instead of being replaced.
  if (IsType(first, b.PublicToken)) {
    if (analyzer_)
      for (COmnilexToken* t : lineBuffer_) analyzer_->PushBack(t);
    lineBuffer_.clear();
    return;
  }
  // work_ is a stack whose back is the next token, so the line goes in reversed.
  work_.insert(work_.end(), lineBuffer_.rbegin(), lineBuffer_.rend());
  lineBuffer_.clear();
  Expand();
}

namespace {
constexpr std::size_t kMaxExpansion = 1u << 20;  // tokens one source line may expand to
}  // namespace

// Replaces macro names until work_ is empty. Tokens that need no replacement go to the analyser in
// reading order; a macro's body goes back onto work_, so names inside it are expanded in turn. A
// name met while its own macro is in use passes unchanged, which stops direct recursion.
void CAsmParser::Expand() {
  const CBackEndInfo& b = BackEnd();
  auto popFinished = [&] {
    while (!active_.empty() && active_.back()->endLength >= work_.size()) {
      active_.back()->inUse = false;
      active_.pop_back();
    }
  };
  std::vector<COmnilexToken*> produced;
  std::size_t expanded = 0;
  while (!work_.empty()) {
    popFinished();
    COmnilexToken* t = work_.back();
    work_.pop_back();
    if (!IsType(t, b.IdentifierToken)) {
      if (analyzer_) analyzer_->PushBack(t);
      continue;
    }
    CMacroEntry* e = FindMacro(t->text, static_cast<std::size_t>(t->length));
    if (!e || e->inUse) {
      if (analyzer_) analyzer_->PushBack(t);
      continue;
    }
    if (analyzer_) analyzer_->TokenTaken(t);
    e->callLine = t->line;
    e->callColumn = t->column;
    e->args.assign(e->params.size(), nullptr);
    bool bad = false;
    for (std::size_t i = 0; i < e->params.size() && !bad; ++i) {
      popFinished();
      if (work_.empty() || IsLineEnd(work_.back())) {
        bad = true;
        break;
      }
      e->args[i] = work_.back();
      work_.pop_back();
      // The argument may have been the last token of an enclosing body. That macro is released
      // now, because the new body will make work_ grow again and the enclosing macro would stay
      // marked as in use.
      popFinished();
      // An argument is one token: the next one must be the comma before the next argument
      // (or, after the last, the comma of surplus arguments or the line's end). Refused at
      // the call, an argument of more tokens would leave them to fail inside the body.
      const bool last = i + 1 == e->params.size();
      if (last && (work_.empty() || IsLineEnd(work_.back()) || IsType(work_.back(), b.CommaToken))) continue;
      if (work_.empty() || !IsType(work_.back(), b.CommaToken)) {
        bad = true;
        break;
      }
      work_.pop_back();
    }
    if (bad) {
      ReportTokenError((CString(e->name.c_str()) + " : " + GetMessageText(Msg::InvalidParameter)).c_str());
      e->args.clear();
      // The rest of the line is dropped, its end kept so the line still ends.
      COmnilexToken* end = nullptr;
      // The scan runs to the bottom of the stack and keeps the last line end found, so ends that
      // came from macro bodies are dropped and the source line's own remains.
      for (auto it = work_.rbegin(); it != work_.rend(); ++it)
        if (IsLineEnd(*it)) end = *it;
      work_.clear();
      if (end && analyzer_) analyzer_->PushBack(end);
      break;
    }
    // Macros that call each other several times can multiply a line without end.
    expanded += e->body.size();
    if (expanded > kMaxExpansion) {
      ReportTokenError("Macro expansion too long");
      e->args.clear();
      work_.clear();
      break;
    }
    // The body is used up when work_ shrinks back to this size. With 3 tokens waiting and a body
    // of 4, work_ grows to 7 and the macro can be used again once 3 remain.
    e->endLength = work_.size();
    e->inUse = true;
    active_.push_back(e);
    produced.clear();
    for (COmnilexToken* body : e->body) {
      COmnilexToken* out = body;
      const auto param = reinterpret_cast<std::uintptr_t>(body->link);
      if (e->kind == 2 && param && param <= e->args.size() && analyzer_) {
        COmnilexToken* arg = e->args[param - 1];
        // A parameter may occur several times in the body, so each place gets a token of its own.
        // It takes the text, type and file of the argument but the position of the body token.
        out = analyzer_->CreateToken(arg->length);
        if (arg->length > 0) std::memcpy(out->text, arg->text, static_cast<std::size_t>(arg->length));
        out->length = arg->length;
        out->file = arg->file;
        out->type = arg->type;
        out->line = body->line;
        out->column = body->column;
        out->link = nullptr;
      }
      if (e->kind != 2) {
        // An error in a define is to point at the line that uses it, so the stored tokens take the
        // position of the call; macro tokens keep their place in the body.
        out->line = e->callLine;
        out->column = e->callColumn;
      }
      if (analyzer_) analyzer_->InsertToken(out);
      produced.push_back(out);
    }
    work_.insert(work_.end(), produced.rbegin(), produced.rend());
    e->args.clear();
  }
  work_.clear();
  // After a break macros may still be marked. Without this reset they would be taken for recursive
  // on later lines and no longer expanded.
  for (CMacroEntry* e : active_) e->inUse = false;
  active_.clear();
}

}  // namespace Tolm
