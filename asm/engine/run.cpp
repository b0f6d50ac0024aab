// The Assemble entry: options, the two helper libraries and one job per source.
#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <string>

#include <sys/stat.h>

#include "asm/engine/asm_parser.h"
#include "asm/engine/backend.h"
#include "asm/engine/engine_messages.h"
#include "asm/engine/tolm_exception.h"
#include "asm/engine/tolm_path.h"

namespace Tolm {

// One table, built on the first call and shared by every job. CreateAssembler must be set in it
// before a job's Assemble runs.
CBackEndInfo& BackEnd() {
  static CBackEndInfo info;
  return info;
}

// Fills in only token codes and error detail values and leaves the hooks alone. A back end with
// other codes must set them after this call, or they are overwritten.
void SetCommonBackEndTokens(CBackEndInfo& b) {
  b.EndOfSourceToken = -1;
  b.EndOfLineToken = 4;
  b.CommaToken = 3;
  b.IdentifierToken = 17;
  b.IfdefToken = 13;
  b.IfdefToken2 = 14;
  b.IfndefToken = 15;
  b.ElseToken = 7;
  b.EndifToken = 9;
  b.MacroToken = 64;
  b.EndmToken = 65;
  b.EquateToken = 62;
  b.SetToken = 63;
  b.IncludeToken = 16;
  b.StringToken = 23;
  b.BlankToken = 5;
  b.PublicToken = 204;
  b.NumberTokens[0] = 0;
  b.NumberTokens[1] = 18;
  b.NumberTokens[2] = 6;
  b.NumberTokens[3] = 12;
  b.DirectiveErrorDetail = 2;
  b.InstructionErrorDetail = 3;
  b.LabelErrorDetail = 1;
}

namespace {

int g_reserved[2];

// The folder of the loaded plug-in (with its '/'): the helper libraries lie beside it.
CString OwnFolder() {
  Dl_info info{};
  // The address of a function in this library lets dladdr find the file it was loaded from. If
  // that fails, the empty folder leaves bare library names for LoadLibraries to pass on.
  if (dladdr(reinterpret_cast<const void*>(&BackEnd), &info) && info.dli_fname)
    return GetPathDir(CString(info.dli_fname));
  return CString("");
}

}  // namespace

// ---------------------------------------------------------------- run

CAssembleRun::CAssembleRun() : work_(GetCurrentFolder()), parser_(std::make_unique<CParserLibrary>()) {}

CAssembleRun::~CAssembleRun() {
  defines_.clear();
  parser_.reset();
}

void CAssembleRun::ParseOption(const char* argument) {
  const std::string arg(argument);
  // An unknown double-dash option is ignored without a message, while an unknown single letter
  // throws. A lone "-" has no letter and ends in the throwing case too.
  if (arg.size() >= 2 && arg[1] == '-') {
    if (arg.substr(2) == "gen-final-stop") finalStop_ = true;
    return;
  }
  const char c = arg.size() >= 2 ? arg[1] : '\0';
  const CString value(arg.size() > 2 ? arg.c_str() + 2 : "");
  switch (c) {
    case 'D': AddDefines(value.c_str()); return;
    case 'N': output_ = value.Unquote(); return;
    case 'X': extension_ = value; return;
    default: throw CStrException(CString("Unknown option : ") + (argument + 1));
  }
}

void CAssembleRun::AddDefines(const char* text) {
  // Splits at commas, then at the first '=' of each item: "A=1,,B=x=y" gives A as "1" and B as
  // "x=y", and the empty item is skipped. A value therefore cannot contain a comma. An item
  // without '=' gets an empty value.
  std::string rest(text ? text : "");
  std::vector<std::string> items;
  for (std::size_t at; (at = rest.find(',')) != std::string::npos;) {
    items.push_back(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  items.push_back(rest);
  for (const std::string& item : items) {
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    std::string name = eq == std::string::npos ? item : item.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    // The position found is that of the first greater name, which keeps defines_ sorted. It stays
    // valid through the duplicate check because nothing is inserted until then. A repeated name
    // throws even when it comes from a separate -D option.
    auto at = std::find_if(defines_.begin(), defines_.end(), [&](const auto& p) { return Compare(p.first, name) > 0; });
    for (const auto& p : defines_)
      if (p.first == name) throw CStrException((name + " already defined").c_str());
    defines_.insert(at, {std::move(name), std::move(value)});
  }
}

std::string CAssembleRun::GetDefinesText() const {
  std::string out;
  // An empty value still gets its own line, so names and values stay paired: A=1 and B give
  // "A\n1\nB\n\n".
  for (const auto& [name, value] : defines_) out += name + "\n" + value + "\n";
  return out;
}

void CAssembleRun::LoadLibraries(const char* directory) {
  CString folder = directory && *directory ? FolderForm(CString(directory)) : OwnFolder();
  esi_.Load(folder + esi::kLibraryName);
  parser_->Load(folder + "parser.so");
}

bool CAssembleRun::AssembleSources(int argc, char** argv) {
  if (argc <= 0 || !argv) return true;
  // All options are read before the first job is built, because a job takes its output folder and
  // extension in its constructor. An option placed after a source therefore still applies to it.
  for (int i = 0; i < argc; ++i)
    if (argv[i] && argv[i][0] == '-') ParseOption(argv[i]);
  bool result = true;
  for (int i = 0; i < argc; ++i) {
    if (!argv[i] || argv[i][0] == '-') continue;
    CSourceJob job(this, CString(argv[i]).Unquote());
    // After one source fails, later jobs are still constructed, with their set-up hooks, but not
    // assembled, so their existing output files are left alone.
    if (result) result = job.Assemble();
  }
  return result;
}

bool AssembleWorker(int argc, char** argv, const char* directory, const char* language, ToolMessageProc proc,
                    int reserved1, int reserved2, int grammarId) {
  bool result = false;
  CAssembleRun run;
  run.SetGrammarId(grammarId);
  // Set ahead of the try block so that it is in place when the handlers below call SendError.
  SetMessageProc(proc);
  g_reserved[0] = reserved1;
  g_reserved[1] = reserved2;
  try {
    SelectMessageLanguage(language);
    // Comes before any job is made. A throw here or in option parsing ends the whole run with
    // false, not just one source.
    run.LoadLibraries(directory);
    result = run.AssembleSources(argc, argv);
  } catch (const CException& e) {
    SendError(-1, -1, e.Text());
    result = false;
  } catch (const std::exception& e) {
    // Nothing may leave the plug-in's boundary; a failure of the run is an error of it.
    SendError(-1, -1, e.what());
    result = false;
  }
  return result;
}

// ---------------------------------------------------------------- job

CSourceJob::CSourceJob(CAssembleRun* run, const CString& sourcePath) : run_(run), source_(sourcePath) {
  // Without an output folder the module goes beside its source. A relative folder is resolved
  // against the work folder, and the file name is appended with no separator added.
  const CString folder = run->OutputFolder().IsEmpty() ? GetPathDir(source_) : run->OutputFolder();
  outputFolder_ = MakeAbsolutePath(run->WorkFolder(), folder);
  outputPath_ = outputFolder_ + SetPathExt(GetPathName(source_), run->ObjectExtension().c_str());
  files_ = std::make_unique<CSourceFileList>(FolderForm(run->WorkFolder()), outputFolder_, source_);
  memories_ = std::make_unique<CMemoryTable>(this);
  symbols_ = std::make_unique<CSymbolList>(this);
  // The root file must be current before the hooks below run, so that predefined symbols are
  // entered while it is. Each of the three hooks is optional.
  symbols_->SetCurrentFile(files_->Root());
  names_ = std::make_unique<CProcessorNames>();
  const CBackEndInfo& b = BackEnd();
  if (b.SetUpMemories) b.SetUpMemories(memories_.get());
  if (b.PredefineSymbols) b.PredefineSymbols(symbols_.get());
  if (b.PredefineNames) b.PredefineNames(names_.get());
}

CSourceJob::~CSourceJob() {
  // Segments and symbols refer to expressions of the store; they go first.
  memories_.reset();
  symbols_.reset();
}

void CSourceJob::DeleteOutput() {
  // Only the file this run would write is replaced.
  DeleteFileIfExists(outputPath_);
}

bool CSourceJob::Assemble() {
  // Deleting first means that a failed assembly leaves no old module behind that could pass for a
  // new one.
  DeleteOutput();
  const CBackEndInfo& b = BackEnd();
  if (!b.CreateAssembler) {
    SendError(-1, -1, "The assembler back end is not set up");
    return false;
  }
  CAsmParser* parser = b.CreateAssembler(this);
  if (!parser) {
    SendError(-1, -1, "The assembler back end is not set up");
    return false;
  }
  bool ok = false;
  try {
    // The parser is a raw pointer that must be released on every path, so a throw is caught only
    // to release it and then passed on to AssembleWorker.
    ok = parser->Run();
  } catch (...) {
    parser->Release();
    throw;
  }
  parser->Release();
  // The module is written only after a successful parse, and from the job's own data, since the
  // parser is already released.
  if (!ok) return false;
  WriteModule();
  return true;
}

std::size_t CSourceJob::LineRecordHint() {
  // The whole source's worth goes to one segment only: given to every segment, a source of
  // many small segments would set aside its size once per segment.
  if (lineHintTaken_) return 0;
  lineHintTaken_ = true;
  struct stat st {};
  // A 4000-byte source gives 64 + 1000 = 1064 records; an empty file or a failed stat gives 64.
  const bool sized = ::stat(source_.c_str(), &st) == 0 && st.st_size > 0;
  // A statement line holds at least a few characters; includes and macros may add more
  // (the array then grows as usual).
  return 64 + (sized ? static_cast<std::size_t>(st.st_size) / 4 : 0);
}

void CSourceJob::SetModuleName(const char* name) {
  named_ = true;
  // The name is stored with the current file's entry, so it must be set while that file is
  // current.
  files_->Current()->moduleName = name;
}

CItemList* CSourceJob::NewItemList(std::uint32_t kind) {
  // The job owns the list. It is allocated separately, so the returned pointer stays valid when
  // itemLists_ grows.
  itemLists_.push_back(std::make_unique<CItemList>(kind));
  return itemLists_.back().get();
}

void CSourceJob::SourceFileChanged(const char* fileName) {
  // When SetCurrent returns false, nothing is restarted and the symbols keep their current file.
  if (!files_->SetCurrent(fileName)) return;
  for (CSegment* s : segments_) s->Restart();
  symbols_->SetCurrentFile(files_->Current());
}

CExpression* CSourceJob::NewDataItem(std::int32_t value, int uses, bool uninitialised) {
  CExpression* e = store_.NewExpression(this);
  // The result is filled in directly, so the item already holds a number; the use count is taken
  // from the caller as given.
  e->result_.kind = kKindNumber;
  e->result_.value = value;
  e->uses_ = uses;
  e->uninit_ = uninitialised;
  return e;
}

CValueSlot* CSourceJob::NewRelocationValue() {
  relocationValues_.emplace_back();
  // The pointer leads into relocationValues_ itself, so that container must not move its elements
  // as it grows while callers still hold it.
  CValueSlot* s = &relocationValues_.back();
  s->rec.Flags = kValueExpression;
  return s;
}

}  // namespace Tolm
