// AsmCpuDazaze: the AVR back end with the CpuDazaze grammar, its number parser ($1F, 0x1F)
// and its line preprocessing: the keyword-first defines .def, .equ and .set, and
// .ifdef/.ifndef/.include with their own messages; the rest is the engine's.
#include <cctype>
#include <cstring>
#include <string>

#include "asm/CpuDazaze/avr_backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "cpudazaze_grammar.h"

namespace {

using namespace Tolm;

// Token numbers of the CpuDazaze grammar.
constexpr int kEndOfLine = 3;
constexpr int kComma = 2;
constexpr int kName = 18;
constexpr int kDef = 5;
constexpr int kElse = 7;
constexpr int kEndif = 9;
constexpr int kEqu = 10;
constexpr int kIfdef = 14;
constexpr int kIfdef2 = 15;
constexpr int kIfndef = 16;
constexpr int kInclude = 17;
constexpr int kSet = 22;
constexpr int kString = 24;
constexpr int kBlank = 4;
constexpr int kMacro = 64;
constexpr int kEndm = 65;
constexpr int kPublic = 204;
constexpr int kNumber = 0;

class CCpuDazazeAssembler : public avrasm::CAvrAssembler {
 public:
  using CAvrAssembler::CAvrAssembler;

  COmnilexToken* NextToken() override {
    if (injected_) {
      COmnilexToken* t = injected_;
      injected_ = nullptr;
      return t;
    }
    return CAvrAssembler::NextToken();
  }

  bool PreprocessLine(COmnilexToken* token) override {
    tokenLine_ = token->line;
    tokenColumn_ = token->column;
    switch (token->type) {
      case kDef:
      case kEqu:
      case kSet:
        if (IsSkipping()) break;
        return Define(token);
      case kIfdef:
      case kIfdef2:
      case kIfndef: {
        const bool negate = token->type == kIfndef;
        COmnilexToken* t = ReadToken();
        if (t && t->type == kName) {
          const bool found = FindMacro(t->text, static_cast<std::size_t>(t->length)) != nullptr;
          PushCondition(negate ? !found : found);
        } else {
          ReportError(t ? t->line : tokenLine_, t ? t->column : tokenColumn_,
                      CString(negate ? "IFNDEF " : "IFDEF ") + GetMessageText(Msg::InvalidParameter));
          PushCondition(false);  // its .endif still closes it
        }
        if (!LineEnd(t)) SkipLine();
        return false;
      }
      case kInclude: {
        if (IsSkipping()) break;
        COmnilexToken* t = ReadToken();
        if (!t || t->type != kString || t->length < 2) {
          ReportError(t ? t->line : tokenLine_, t ? t->column : tokenColumn_,
                      CString("INCLUDE : ") + GetMessageText(Msg::InvalidParameter));
          if (!LineEnd(t)) SkipLine();
          return false;
        }
        const CString name(t->text + 1, static_cast<std::size_t>(t->length - 2));
        const CString path = job_->Files().ResolveInclude(name);
        if (analyzer_) analyzer_->GetSource()->Open(path.c_str());
        return false;
      }
      default: break;
    }
    return CAvrAssembler::PreprocessLine(token);
  }

 private:
  static bool LineEnd(const COmnilexToken* t) {
    return !t || t->type == kEndOfLine || t->type == -1 || t->type == kOmnilexEndOfSource;
  }

  // ".def name = text" and the others: the engine's "name equ text" / "name set text".
  bool Define(COmnilexToken* keyword) {
    const char* prefix = keyword->type == kDef ? "DEF : " : keyword->type == kEqu ? "EQU : " : "SET : ";
    const int kind = keyword->type == kEqu ? kEqu : kSet;
    COmnilexToken* name = ReadToken();
    COmnilexToken* eq = LineEnd(name) ? name : ReadToken();
    if (LineEnd(name) || !eq || eq->length != 1 || eq->text[0] != '=') {
      COmnilexToken* at = LineEnd(name) ? name : eq;
      ReportError(at ? at->line : tokenLine_, at ? at->column : tokenColumn_,
                  CString(prefix) + GetMessageText(Msg::InvalidParameter));
      if (!LineEnd(at)) SkipLine();
      return false;
    }
    // A reserved word (register, I/O register, mnemonic) is never replaced by a define, so
    // a define of that name would be silently without effect: the name is taken already.
    if (name->type != kName && name->length > 0 &&
        (std::isalpha(static_cast<unsigned char>(name->text[0])) || name->text[0] == '_')) {
      ReportError(name->line, name->column,
                  CString(std::string(name->text, static_cast<std::size_t>(name->length)).c_str()) + " " +
                      GetMessageText(Msg::AlreadyDefined));
      SkipLine();
      return false;
    }
    name->type = kName;
    injected_token_ = COmnilexToken{eq->line, eq->column, const_cast<char*>(kWord), 0, eq->file, kind, nullptr};
    injected_ = &injected_token_;
    return CAvrAssembler::PreprocessLine(name);
  }

  static constexpr const char* kWord = "";
  COmnilexToken injected_token_{};
  COmnilexToken* injected_ = nullptr;
};

CAsmParser* CreateCpuDazazeAssembler(CSourceJob* job) { return new CCpuDazazeAssembler(job); }

void InitBackEnd() {
  CBackEndInfo& b = BackEnd();
  SetGrammarActions(b, cpudazaze_grammar::kConstantNames, cpudazaze_grammar::kConstantValues);
  b.EndOfSourceToken = -1;
  b.EndOfLineToken = kEndOfLine;
  b.CommaToken = kComma;
  b.IdentifierToken = kName;
  b.IfdefToken = kIfdef;
  b.IfdefToken2 = kIfdef2;
  b.IfndefToken = kIfndef;
  b.ElseToken = kElse;
  b.EndifToken = kEndif;
  b.MacroToken = kMacro;
  b.EndmToken = kEndm;
  b.EquateToken = kEqu;
  b.SetToken = kSet;
  b.IncludeToken = kInclude;
  b.StringToken = kString;
  b.BlankToken = kBlank;
  b.PublicToken = kPublic;
  b.NumberTokens[0] = kNumber;
  b.DirectiveErrorDetail = 2;
  b.InstructionErrorDetail = 3;
  b.LabelErrorDetail = 1;
  avrasm::SetAvrBackEnd(b);
  b.CreateAssembler = CreateCpuDazazeAssembler;
  b.ParseNumber = avrasm::ParseCpuDazazeNumber;
}

}  // namespace

TARLIN_ASSEMBLER_PLUGIN(InitBackEnd)
