// The syntax analyser: scans the source with the grammar's DFA, parses it with the grammar's
// rule code (one token of look-ahead, an explicit call stack) and calls the caller back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "analyser/grammar_format.h"
#include "analyser/grammar_tables.h"
#include "analyser/omnilex.h"
#include "platform/big_block.h"
#include "platform/export.h"

namespace omnilex {
namespace {

constexpr size_t kMaxIncludeDepth = 64;
constexpr size_t kMaxIncludes = 10000;  // include files opened in one parse
constexpr size_t kMaxCallDepth = 10000;
constexpr size_t kMaxLookAhead = 32;   // tokens read ahead for LookAhead
constexpr size_t kLookAheadRing = 64;  // those and the recent ones behind them
constexpr size_t kRecentTokens = 16;   // tokens kept for GetTokenText
static_assert(kMaxLookAhead + kRecentTokens <= kLookAheadRing);
constexpr uint64_t kMaxIdleSteps = 1u << 22;  // steps without a token: the grammar loops

char gEmptyText[1] = {0};

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// Reads a whole file; false when it cannot be read (or is not a regular file).
bool ReadFile(const char* path, std::string& out, FileId* id = nullptr) {
  // O_NONBLOCK: a FIFO would otherwise hold the open until a writer came; it is refused below.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (id) *id = FileId{st.st_dev, st.st_ino};
  out.clear();
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Tokens and texts that live until the parse ends, allocated in blocks.
// Token records live until the parse ends, so a long source touches many megabytes of
// them: blocks of 2 MB from the large-block allocator.
struct TokenBlockFree {
  void operator()(COmnilexToken* p) const { std::free(p); }
};
using TokenBlock = std::unique_ptr<COmnilexToken, TokenBlockFree>;

class Arena {
 public:
  COmnilexToken* NewToken() {
    if (tokUsed_ == kTokBlock || tokBlocks_.empty()) {
      if (tokBlocksUsed_ < tokBlocks_.size()) {
        ++tokBlocksUsed_;
      } else {
        tokBlocks_.push_back(NewTokenBlock());
        tokBlocksUsed_ = tokBlocks_.size();
      }
      tokUsed_ = 0;
    }
    return tokBlocks_[tokBlocksUsed_ - 1].get() + tokUsed_++;
  }
  char* NewText(size_t n) {
    if (n > kTextBlock / 4) {
      big_.emplace_back(new char[n]());
      return big_.back().get();
    }
    if (textBlocks_.empty() || textUsed_ + n > kTextBlock) {
      textBlocks_.emplace_back(new char[kTextBlock]);
      textUsed_ = 0;
    }
    char* p = textBlocks_.back().get() + textUsed_;
    std::memset(p, 0, n);
    textUsed_ += n;
    return p;
  }
  // Forgets everything; token blocks are kept for the next parse.
  void Reset() {
    tokBlocksUsed_ = tokBlocks_.empty() ? 0 : 1;
    tokUsed_ = 0;
    textBlocks_.clear();
    textUsed_ = 0;
    big_.clear();
  }

 private:
  static constexpr size_t kTokBlockBytes = size_t{2} << 20;
  static constexpr size_t kTokBlock = kTokBlockBytes / sizeof(COmnilexToken);
  static constexpr size_t kTextBlock = 65536;
  static TokenBlock NewTokenBlock() {
    void* p = tarlin::AllocateBigBlock(kTokBlockBytes);
    if (!p) throw std::bad_alloc();
    return TokenBlock(static_cast<COmnilexToken*>(p));
  }
  std::vector<TokenBlock> tokBlocks_;
  size_t tokBlocksUsed_ = 0;
  size_t tokUsed_ = 0;
  std::vector<std::unique_ptr<char[]>> textBlocks_;
  size_t textUsed_ = 0;
  std::vector<std::unique_ptr<char[]>> big_;
};

// A queue of token records by value, growing as needed, without allocation once warm.
class TokenQueue {
 public:
  bool Empty() const { return count_ == 0; }
  void Push(const COmnilexToken& t) {
    if (count_ == room_) Grow();
    buf_[(head_ + count_) & (room_ - 1)] = t;
    ++count_;
  }
  COmnilexToken Pop() {
    COmnilexToken t = buf_[head_];
    head_ = (head_ + 1) & (room_ - 1);
    --count_;
    return t;
  }
  void Clear() { head_ = count_ = 0; }

 private:
  [[gnu::noinline]] void Grow() {
    std::vector<COmnilexToken> n(buf_.empty() ? 64 : buf_.size() * 2);
    for (size_t i = 0; i < count_; ++i) n[i] = buf_[(head_ + i) & (room_ - 1)];
    buf_.swap(n);
    head_ = 0;
    room_ = buf_.size();
  }
  std::vector<COmnilexToken> buf_;
  size_t head_ = 0, count_ = 0;
  size_t room_ = 0;  // buf_.size(), a power of two, kept at hand
};

struct Input {
  FileId id;
  const char* begin;
  const char* pos;
  const char* end;
  const char* file;
  const char* lineStart;
  int line = 1;
  bool atLineStart = true;
  int32_t lastType = kNoType;  // of the last token taken from it; kNoType before the first
};

class Analyzer;

class SourceReader final : public IOmnilexSource {
 public:
  explicit SourceReader(Analyzer* a) : a_(a) {}
  int32_t QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return kOmnilexNoInterface;
  }
  uint32_t AddRef() override;
  uint32_t Release() override;
  bool Open(const char* path) override;

 private:
  Analyzer* a_;
};

class Analyzer final : public IOmnilexAnalyzer {
 public:
  explicit Analyzer(IOmnilexExternal* ext) : ext_(ext), source_(this) {}

  int32_t QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return kOmnilexNoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  bool Parse() override { return ParseWithDefines(nullptr, nullptr, nullptr); }

  bool ParseWithDefines(const char*, const char*, const char* defines) override {
    if (parsing_ || !g_ || !mainReady_) return false;
    AddRef();  // the object outlives a Stop or Release made from a callback
    struct Guard {
      Analyzer* a;
      ~Guard() {
        a->parsing_ = false;
        a->Release();
      }
    } guard{this};
    parsing_ = true;
    StartParse(defines);
    return Run();
  }

  void Stop() override {
    stopped_ = true;
    if (!stopReleased_) {
      stopReleased_ = true;
      Release();  // the caller forgets the analyser
    }
  }

  IOmnilexSource* GetSource() override { return &source_; }

  COmnilexToken* NextToken() override {
    if (!parsing_) return nullptr;
    auto [tok, lineStart] = RawNext();
    (void)lineStart;
    Deliver(tok);
    SetPos(*tok);
    return tok;
  }

  void TokenTaken(COmnilexToken*) override {}

  void PushBack(COmnilexToken* token) override {
    if (token) pending_.Push(*token);
  }

  COmnilexToken* CreateToken(int length) override {
    COmnilexToken* t = arena_.NewToken();
    size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    *t = COmnilexToken{
        curLine_, curCol_, arena_.NewText(n + 1), static_cast<int32_t>(n), curFile_ ? curFile_ : gEmptyText,
        0,        nullptr};
    return t;
  }

  void InsertToken(COmnilexToken*) override {}

  COmnilexToken* LookAhead(int index) override {
    if (!parsing_ || index < 0 || static_cast<size_t>(index) >= kMaxLookAhead) return nullptr;
    while (laCount_ <= static_cast<size_t>(index))
      if (!FetchLookAhead()) return nullptr;
    return &la_[(laHead_ + index) % kLookAheadRing].tok;
  }

  int GetLine() override { return curLine_; }
  int GetColumn() override { return curCol_; }
  const char* GetFileName() override { return curFile_ ? curFile_ : gEmptyText; }

  IOmnilexTreeNode* GetNode(int index, int) override {
    if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return nullptr;
    return nodes_[nodes_.size() - 1 - static_cast<size_t>(index)];
  }

  const char* GetTokenText(int index) override {
    if (index < 0 || static_cast<size_t>(index) >= recentCount_) return gEmptyText;
    const size_t slot = RecentSlot(static_cast<size_t>(index));
    const COmnilexToken& t = la_[slot].tok;
    recentText_[slot].assign(t.text ? t.text : "", t.text ? static_cast<size_t>(t.length) : 0);
    return recentText_[slot].c_str();
  }

  void SetOptionA(int) override {}
  void SetOptionB(int) override {}

  bool LoadGrammarFile(const char* path) override {
    std::string data;
    if (!path || !ReadFile(path, data)) return GrammarFailed(path ? path : "");
    return LoadBlob(reinterpret_cast<const uint8_t*>(data.data()), data.size(), path);
  }

  bool LoadGrammarResource(void* module, int id, const char* type) override {
    std::string name = std::string(type ? type : "") + " " + std::to_string(id);
    if (!module || !type) return GrammarFailed(name.c_str());
    std::string symbol = "TarlinResource_" + std::string(type) + "_" + std::to_string(id);
    auto proc = reinterpret_cast<OmnilexResourceProc>(dlsym(module, symbol.c_str()));
    if (!proc) return GrammarFailed(name.c_str());
    unsigned long size = 0;
    const unsigned char* data = proc(&size);
    return LoadBlob(data, data ? size : 0, name.c_str());
  }

  // From the source reader.
  bool OpenFile(const char* path) {
    if (!path) path = "";
    if (!parsing_) {
      mainReady_ = false;
      std::string data;
      if (!ReadFile(path, data, &mainId_)) {
        ext_->OnError(kOmnilexCannotOpen, 0, 0, gEmptyText, path, 0);
        return false;
      }
      mainText_ = std::move(data);
      mainName_ = path;
      mainReady_ = true;
      return true;
    }
    // A file that includes itself (directly or through others) would never end.
    if (inputs_.size() >= kMaxIncludeDepth || ++includes_ > kMaxIncludes) {
      ReportOpenFailure(path, kOmnilexOpenTooDeep);
      return false;
    }
    buffers_.emplace_back();
    FileId id;
    const bool read = ReadFile(path, buffers_.back(), &id);
    bool loop = false;
    for (auto& in : inputs_)
      if (read && in.id == id) loop = true;
    if (!read || loop) {
      buffers_.pop_back();
      ReportOpenFailure(path, loop ? kOmnilexOpenLoop : 0);
      return false;
    }
    PushInput(buffers_.back(), Intern(path), id);
    return true;
  }

 private:
  ~Analyzer() override = default;

  struct LaTok {
    COmnilexToken tok;
    int id;
  };
  struct Frame {
    uint32_t ret;
    int32_t detail;
  };

  uint32_t refs_ = 1;
  IOmnilexExternal* ext_;  // not counted: the caller keeps it alive while it uses the analyser
  SourceReader source_;
  std::unique_ptr<GrammarTables> g_;
  const int32_t* typeToId_ = nullptr;  // g_->typeToId, read for every token
  size_t typeIds_ = 0;

  std::string mainText_, mainName_;
  bool mainReady_ = false;
  FileId mainId_;
  size_t includes_ = 0;
  std::deque<std::string> names_;    // file names, alive until the analyser is released
  std::deque<std::string> buffers_;  // texts the tokens point into, alive until the next parse
  std::vector<Input> inputs_;
  std::deque<std::pair<COmnilexToken*, bool>> prelude_;  // tokens of -D definitions
  Arena arena_;
  TokenQueue pending_;
  LaTok la_[kLookAheadRing];
  size_t laHead_ = 0, laCount_ = 0;
  size_t recentCount_ = 0;  // matched tokens still in the ring behind laHead_ (up to kRecentTokens)
  std::vector<IOmnilexTreeNode*> nodes_;
  std::vector<Frame> frames_;
  std::string recentText_[kLookAheadRing];
  std::string nameText_;

  const char* reportedFile_ = nullptr;
  int curLine_ = 0, curCol_ = 0;
  const char* curFile_ = nullptr;
  bool parsing_ = false, stopped_ = false, stopReleased_ = false, errorReported_ = false;
  bool eofGiven_ = false;
  bool fetching_ = false;
  COmnilexToken* scratch_ = nullptr;  // set while the parser reads a token into its own record

  bool GrammarFailed(const char* what) {
    g_.reset();
    ext_->OnError(kOmnilexBadGrammar, 0, 0, gEmptyText, what, 0);
    return false;
  }
  bool LoadBlob(const uint8_t* data, size_t size, const char* what) {
    auto t = std::make_unique<GrammarTables>();
    std::string why;
    if (!t->Load(data, size, &why)) return GrammarFailed(what);
    g_ = std::move(t);
    typeToId_ = g_->typeToId.data();
    typeIds_ = g_->typeToId.size();
    return true;
  }
  void ReportOpenFailure(const char* path, int why) {
    errorReported_ = true;
    ext_->OnError(kOmnilexCannotOpen, curLine_, curCol_, GetFileName(), path, why);
  }
  const char* Intern(const std::string& s) {
    for (auto& n : names_)
      if (n == s) return n.c_str();
    names_.push_back(s);
    return names_.back().c_str();
  }
  void PushInput(const std::string& text, const char* file, FileId id) {
    Input in;
    in.id = id;
    in.begin = in.pos = in.lineStart = text.data();
    in.end = text.data() + text.size();
    in.file = file;
    inputs_.push_back(in);
  }
  void SetPos(const COmnilexToken& t) {
    curLine_ = t.line;
    curCol_ = t.column;
    curFile_ = t.file;
  }
  void Deliver(COmnilexToken* t) {
    if (t->file != reportedFile_) {
      reportedFile_ = t->file;
      ext_->OnSourceFile(t);
    }
  }

  // ---- Scanner ----

  // Out of line: the scanner's path for tokens inside a line keeps its registers.
  [[gnu::noinline]] COmnilexToken* NewToken(int32_t type, char* text, size_t len, const char* file, int line, int col) {
    COmnilexToken* t = arena_.NewToken();
    *t = COmnilexToken{line, col, text, static_cast<int32_t>(len), file, type, nullptr};
    return t;
  }

  // The type of the keyword s[0, n) is, or fallback; end: where the text s lies in ends.
  int32_t KeywordType(const char* s, size_t n, int32_t fallback, const char* end) const {
    const GrammarTables& g = *g_;
    if (n - 1 >= g.keyLimit) return fallback;  // n == 0 too
    const size_t mask = g.keyMask;
    if (n <= GrammarTables::kWordKey) {
      uint64_t w = 0;
      if (end - s >= 8) {
        std::memcpy(&w, s, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        w &= GrammarTables::KeyWordMask(n);
      } else {
        for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
      }
      w = g.FoldWord(w);
      for (size_t i = GrammarTables::WordHash(w) & mask;; i = (i + 1) & mask) {
        const GrammarTables::KeySlot& k = g.keySlots[i];
        if (k.length == 0) return fallback;
        if (k.key == w && k.length == n) return k.type;
      }
    }
    // The hash is KeywordHash of the folded text; a slot's hash and length are compared
    // before its text, so a name that is no keyword rarely reads one.
    const uint8_t* fold = g.fold;
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ fold[static_cast<unsigned char>(s[i])]) * 16777619u;
    const char* text = g.keyText.data();
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const GrammarTables::KeySlot& k = g.keySlots[i];
      if (k.length == 0) return fallback;
      if (static_cast<uint32_t>(k.key) != h || k.length != n) continue;
      const char* t = text + (k.key >> 32);
      size_t j = 0;
      while (j < n && t[j] == static_cast<char>(fold[static_cast<unsigned char>(s[j])])) ++j;
      if (j == n) return k.type;
    }
  }

  // The next token of an input; false at its end.
  [[gnu::always_inline]] bool ScanToken(Input& in, COmnilexToken*& out, bool& lineStart) {
    const GrammarTables& g = *g_;
    while (in.pos < in.end) {
      const char* p = in.pos;
      const char* const end = in.end;
      const uint32_t* step = g.step.data();
      const uint8_t* byteClass = g.byteClass;
      // Longest match: as far as the states go on; when the last one accepts (the common
      // case) the token ends there, else the scan is made again, noting where it accepted.
      uint32_t row = 0;
      while (p < end) {
        const uint32_t next = step[row + byteClass[static_cast<unsigned char>(*p)]];
        if (next == GrammarTables::kStepDead) break;
        ++p;
        row = next;
      }
      const uint32_t acceptFrom = g.acceptFrom;
      uint32_t accRow = row;  // the start state's row when no state accepted
      const char* accEnd = p;
      if (row < acceptFrom) {
        accRow = 0;
        accEnd = in.pos;
        row = 0;
        for (const char* q = in.pos; q != p;) {
          row = step[row + byteClass[static_cast<unsigned char>(*q)]];
          ++q;
          if (row >= acceptFrom) {
            accRow = row;
            accEnd = q;
          }
        }
      }
      // The start state accepts nothing: without a token the scan ends in its row.
      const uint32_t* const token = step + accRow + g.byteClasses;
      const uint32_t flags = token[1];
      if (flags == kClassSkip) {  // blanks inside a line: nothing to note
        in.pos = accEnd;
        continue;
      }
      int32_t type = static_cast<int32_t>(token[0]);
      const char* start = in.pos;
      size_t len = static_cast<size_t>(accEnd - start);
      if (flags & GrammarTables::kNoToken) {
        type = kOmnilexBadCharacter;
        len = 1;
      } else if (flags & kClassKeywords) {
        type = KeywordType(start, len, type, end);
      }
      int line = in.line;
      int col = static_cast<int>(start - in.lineStart) + 1;
      // Line ends inside a token that may hold one (tokens are short: a plain loop beats a call).
      bool newline = false;
      if (flags & GrammarTables::kTokenLineEnd)
        for (const char* q = start; q != start + len; ++q)
          if (*q == '\n') {
            ++in.line;
            in.lineStart = q + 1;
            newline = true;
          }
      in.pos = start + len;
      if (flags & kClassSkip) {
        if (newline) in.atLineStart = true;
        continue;
      }
      lineStart = in.atLineStart;
      if (scratch_ && !lineStart) {
        *scratch_ =
            COmnilexToken{line, col, const_cast<char*>(start), static_cast<int32_t>(len), in.file, type, nullptr};
        out = scratch_;
      } else {
        out = NewToken(type, const_cast<char*>(start), len, in.file, line, col);
      }
      in.atLineStart = newline;
      in.lastType = type;
      return true;
    }
    return false;
  }

  // Most tokens come from the scan of the current input: that path alone stays here, so
  // that it needs few registers; the rest is RawNextOther.
  [[gnu::noinline]] std::pair<COmnilexToken*, bool> RawNext() {
    if (prelude_.empty() && !inputs_.empty()) {
      COmnilexToken* tok;
      bool lineStart;
      if (ScanToken(inputs_.back(), tok, lineStart)) return {tok, lineStart};
    }
    return RawNextOther();
  }

  // Defines, then the inputs, their ends and the end of the source (an input at its end
  // scans nothing more, so scanning it again changes nothing).
  [[gnu::noinline]] std::pair<COmnilexToken*, bool> RawNextOther() {
    if (!prelude_.empty()) {
      auto t = prelude_.front();
      prelude_.pop_front();
      return t;
    }
    while (!inputs_.empty()) {
      Input& in = inputs_.back();
      COmnilexToken* tok;
      bool lineStart;
      if (ScanToken(in, tok, lineStart)) return {tok, lineStart};
      if (g_->eolType != kNoType && in.lastType != kNoType && in.lastType != g_->eolType) {
        // The last line of a file without a line end still ends with one.
        in.lastType = g_->eolType;
        lineStart = in.atLineStart;
        in.atLineStart = true;
        return {NewToken(g_->eolType, gEmptyText, 0, in.file, in.line, static_cast<int>(in.pos - in.lineStart) + 1),
                lineStart};
      }
      if (inputs_.size() == 1) {
        bool first = !eofGiven_;
        eofGiven_ = true;
        return {
            NewToken(kOmnilexEndOfSource, gEmptyText, 0, in.file, in.line, static_cast<int>(in.pos - in.lineStart) + 1),
            first};
      }
      inputs_.pop_back();
    }
    return {NewToken(kOmnilexEndOfSource, gEmptyText, 0, gEmptyText, 0, 0), false};
  }

  void StartParse(const char* defines) {
    arena_.Reset();
    buffers_.clear();
    inputs_.clear();
    prelude_.clear();
    pending_.Clear();
    laHead_ = laCount_ = 0;
    recentCount_ = 0;
    nodes_.clear();
    reportedFile_ = nullptr;
    curLine_ = curCol_ = 0;
    stopped_ = errorReported_ = eofGiven_ = fetching_ = false;
    includes_ = 0;
    buffers_.push_back(std::move(mainText_));
    mainText_.clear();
    mainReady_ = false;
    const char* file = Intern(mainName_);
    curFile_ = file;
    if (defines && g_->defineNameType != kNoType) AddDefines(defines, file);
    PushInput(buffers_.front(), file, mainId_);
  }

  // Each "name\nvalue\n" pair becomes the line: name, define keyword, value tokens, line end.
  void AddDefines(const char* text, const char* file) {
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = text; *p; ++p) {
      if (*p == '\n') {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += *p;
      }
    }
    if (!cur.empty()) parts.push_back(cur);
    for (size_t i = 0; i < parts.size(); i += 2) {
      if (parts[i].empty()) continue;
      std::string value = i + 1 < parts.size() ? parts[i + 1] : std::string();
      buffers_.push_back(parts[i]);
      const std::string& name = buffers_.back();
      prelude_.emplace_back(NewToken(g_->defineNameType, const_cast<char*>(name.data()), name.size(), file, 0, 0),
                            true);
      buffers_.push_back(g_->defineKeywordText);
      const std::string& kw = buffers_.back();
      prelude_.emplace_back(NewToken(g_->defineKeywordType, const_cast<char*>(kw.data()), kw.size(), file, 0, 0),
                            false);
      buffers_.push_back(value);
      Input in;
      in.begin = in.pos = in.lineStart = buffers_.back().data();
      in.end = in.begin + buffers_.back().size();
      in.file = file;
      COmnilexToken* t;
      bool ls;
      while (ScanToken(in, t, ls)) {
        t->line = t->column = 0;
        prelude_.emplace_back(t, false);
      }
      prelude_.emplace_back(NewToken(g_->eolType, gEmptyText, 0, file, 0, 0), false);
    }
  }

  // ---- Parser ----

  // The next token for the parser: pushed-back ones first, then the source, whose line
  // starts go through line preprocessing. False when the parse was stopped.
  bool FetchParserToken(COmnilexToken& out) {
    while (!stopped_) {
      if (!pending_.Empty()) {
        out = pending_.Pop();
        return true;
      }
      // A token inside a line is read straight into out rather than into a record that
      // lives until the parse ends (only line starts are handed out).
      scratch_ = &out;
      auto [tok, lineStart] = RawNext();
      scratch_ = nullptr;
      Deliver(tok);
      if (stopped_) return false;
      if (lineStart) {
        SetPos(*tok);
        bool own = ext_->PreprocessLine(tok);
        if (stopped_) return false;
        if (!own) continue;
      }
      if (tok != &out) out = *tok;
      return true;
    }
    return false;
  }
  bool FetchLookAhead() {
    // A callback made while a token is being read (line preprocessing) cannot look ahead.
    if (fetching_) return false;
    fetching_ = true;
    LaTok& slot = la_[(laHead_ + laCount_) % kLookAheadRing];
    bool got = FetchParserToken(slot.tok);
    fetching_ = false;
    if (!got) return false;
    // The grammar's id of the token, through the copy of its table kept at hand.
    const size_t i = static_cast<size_t>(static_cast<int64_t>(slot.tok.type) + 2);
    slot.id = i < typeIds_ ? typeToId_[i] : -1;
    ++laCount_;
    return true;
  }
  // The current token's id, reading it when needed; -2 when the parse was stopped.
  int Current() {
    if (laCount_ != 0) return la_[laHead_].id;
    // FetchLookAhead, knowing the slot is the head's.
    if (fetching_) return -2;
    fetching_ = true;
    LaTok& slot = la_[laHead_];
    const bool got = FetchParserToken(slot.tok);
    fetching_ = false;
    if (!got) return -2;
    const size_t i = static_cast<size_t>(static_cast<int64_t>(slot.tok.type) + 2);
    slot.id = i < typeIds_ ? typeToId_[i] : -1;
    laCount_ = 1;
    return slot.id;
  }
  // A matched token stays in its ring slot: the look-ahead never reaches that far back
  // before kRecentTokens more tokens were matched.
  void Consume() {
    const COmnilexToken& t = la_[laHead_].tok;
    if (recentCount_ < kRecentTokens) ++recentCount_;
    SetPos(t);
    laHead_ = (laHead_ + 1) % kLookAheadRing;
    --laCount_;
  }

  // The ring slot of the token matched index tokens ago (index < recentCount_).
  size_t RecentSlot(size_t index) const { return (laHead_ + kLookAheadRing - 1 - index) % kLookAheadRing; }

  // Reports the current token as an error and skips to the next line. False: the parse ends.
  bool SyntaxError(int32_t detail) {
    if (stopped_ || laCount_ == 0) return false;
    const COmnilexToken& t = la_[laHead_].tok;
    bool bad = t.type == kOmnilexBadCharacter;
    nameText_.assign(t.text ? t.text : "", t.text ? static_cast<size_t>(t.length) : 0);
    errorReported_ = true;
    ext_->OnError(bad ? kOmnilexBadSymbol : kOmnilexSyntaxError, t.line, t.column, t.file ? t.file : gEmptyText,
                  nameText_.c_str(), bad ? 0 : detail);
    if (stopped_) return false;
    const int32_t eol = g_->eolType;
    if (eol == kNoType || t.type == kOmnilexEndOfSource) return false;
    while (true) {
      int id = Current();
      if (id == -2) return false;
      int32_t type = la_[laHead_].tok.type;
      if (type == kOmnilexEndOfSource) break;
      Consume();
      if (type == eol) break;
    }
    return true;
  }

  IOmnilexTreeNode* PopNode() {
    IOmnilexTreeNode* n = nodes_.back();
    nodes_.pop_back();
    return n;
  }

  // The rule code runs threaded: each operation ends by jumping to the next one's handler.
  // The parse stops only through callbacks, so the stop flag is read after each of them;
  // steps without a token are counted where the code can go back (jumps and decisions),
  // which every loop of the code passes: calls alone end at the depth limit.
  bool Run() {
    GrammarTables& g = *g_;
    const int32_t* code = g.code.data();
    const GrammarTables::Entry* entries = g.entries.data();
    if (frames_.size() < kMaxCallDepth) frames_.resize(kMaxCallDepth);
    Frame* frames = frames_.data();
    size_t depth = 0;
    const uint32_t* dense = g.dense.data();
    uint32_t pc = g.entry;
    int32_t detail = 0;
    uint64_t idle = 0;
    int id = 0;  // of a decision: the token, the decision and the way it takes
    uint32_t decision = 0, way = 0;
    IOmnilexTreeNode* set[kMaxSetCount];
    static_assert(kOpCount == 14 && kOpFoldedCount == 18, "one handler per operation");
    // clang-format off
    static const void* const kHandlers[kOpFoldedCount] = {
        &&halt,         &&match,        &&call,       &&ret,           &&jump,             &&decide,
        &&action,       &&number,       &&name,       &&pred,          &&node,             &&nil,
        &&setChildren,  &&addChildren,  &&actionRet,  &&numberAction,  &&numberActionRet,  &&decideRow};
    // clang-format on
#define TARLIN_NEXT goto* kHandlers[code[pc]]
#define TARLIN_IDLE                         \
  do {                                      \
    if (++idle > kMaxIdleSteps) goto loops; \
  } while (0)
#define TARLIN_STOPPED          \
  do {                          \
    if (stopped_) return false; \
  } while (0)
    TARLIN_STOPPED;
    TARLIN_NEXT;

  restart:  // after a syntax error: from the start rule again, at the next line
    pc = g.entry;
    detail = 0;
    depth = 0;
    TARLIN_STOPPED;
    TARLIN_NEXT;

  halt:
    if (!errorReported_) ext_->OnSuccess();
    return !errorReported_ && !stopped_;

  match : {
    const int id = Current();
    if (id == code[pc + 1]) {
      Consume();
      idle = 0;
      pc += 2;
      TARLIN_NEXT;
    }
    if (id == -2 || !SyntaxError(detail)) return false;
    goto restart;
  }

  call : {
    if (depth >= kMaxCallDepth) {
      if (Current() == -2 || !SyntaxError(detail)) return false;
      goto restart;
    }
    frames[depth++] = {pc + 2, detail};
    const auto& r = g.rules[static_cast<size_t>(code[pc + 1])];
    if (r.detail >= 0) detail = r.detail;
    pc = r.addr;
    if (code[pc] == kOpSwitchRow) goto decideRow;  // most rules begin with a choice
    TARLIN_NEXT;
  }

  ret:
    if (depth == 0) return false;  // only a broken grammar gets here
    --depth;
    pc = frames[depth].ret;
    detail = frames[depth].detail;
    TARLIN_NEXT;

  jump:
    TARLIN_IDLE;
    pc = static_cast<uint32_t>(code[pc + 1]);
    TARLIN_NEXT;

  decide:
    TARLIN_IDLE;
    id = Current();
    if (id == -2) return false;
    decision = static_cast<uint32_t>(code[pc + 1]);
    way = g.Way(g.decisions[decision], id);
    goto decided;

  decideRow:
    TARLIN_IDLE;
    id = Current();
    if (id == -2) return false;
    way = dense[static_cast<uint32_t>(code[pc + 1]) + static_cast<uint32_t>(id)];
    if (!(way & GrammarTables::kWayChain)) {  // a plain way
      if (way & GrammarTables::kWayConsume) {
        Consume();
        idle = 0;
      }
      pc = way & ~GrammarTables::kWayConsume;
      TARLIN_NEXT;
    }
    decision = dense[static_cast<uint32_t>(code[pc + 1]) - 2];

  decided : {
    if (way != GrammarTables::kWaySlow) {
      if (way & GrammarTables::kWayChain) {
        if (way & GrammarTables::kWayConsume) way = g.MakeChain(decision, id);
        // The frames of the chain's calls at once, unless a limit falls inside it: then the
        // calls one by one, which stop where the limit is.
        if (way & GrammarTables::kWayChain) {
          const uint32_t* c = g.chains.data() + (way & GrammarTables::kWayTarget);
          if (depth + c[0] <= kMaxCallDepth && idle + c[1] <= kMaxIdleSteps) {
            const int32_t start = detail;
            const uint32_t* f = c + GrammarTables::kChainHead;
            for (uint32_t k = 0; k < c[0]; ++k, f += 2)
              frames[depth++] = {f[0], f[1] == GrammarTables::kChainSame ? start : static_cast<int32_t>(f[1])};
            idle += c[1];
            if (c[2] != GrammarTables::kChainSame) detail = static_cast<int32_t>(c[2]);
            way = c[3];
          } else {
            way = c[4];
          }
        }
      }
      if (way & GrammarTables::kWayConsume) {
        Consume();
        idle = 0;
      }
      pc = way & ~GrammarTables::kWayConsume;
      TARLIN_NEXT;
    }
    // A predicate decides, or no way applies.
    const auto& d = g.decisions[decision];
    const GrammarTables::Entry* taken = nullptr;
    bool asked = false;  // a predicate was asked, which may have stopped the parse
    for (uint32_t i = g.FirstEntry(d, id); i < d.tokEnd && entries[i].tok == id; ++i) {
      const auto& e = entries[i];
      if (!e.hasPred) {
        taken = &e;
        break;
      }
      asked = true;
      if (ext_->Accept(e.pred)) {
        taken = &e;
        break;
      }
    }
    if (!taken) {
      if (asked) TARLIN_STOPPED;
      for (uint32_t i = d.tokEnd; i < d.end; ++i) {
        const auto& e = entries[i];
        if (!e.hasPred) {
          taken = &e;
          break;
        }
        asked = true;
        if (ext_->Accept(e.pred)) {
          taken = &e;
          break;
        }
      }
    }
    if (asked) TARLIN_STOPPED;
    if (taken) {
      if (taken->consume) {
        Consume();
        idle = 0;
      }
      pc = taken->target;
      TARLIN_NEXT;
    }
    if (!SyntaxError(detail)) return false;
    goto restart;
  }

  action:
    ext_->OnAction(code[pc + 1]);
    TARLIN_STOPPED;
    pc += 2;
    TARLIN_NEXT;

  actionRet:
    ext_->OnAction(code[pc + 1]);
    TARLIN_STOPPED;
    pc += 2;
    goto ret;

  numberAction:
    ext_->OnNumber(code[pc + 1]);
    TARLIN_STOPPED;
    pc += 2;
    goto action;

  numberActionRet:
    ext_->OnNumber(code[pc + 1]);
    TARLIN_STOPPED;
    pc += 2;
    goto actionRet;

  number:
    ext_->OnNumber(code[pc + 1]);
    TARLIN_STOPPED;
    pc += 2;
    TARLIN_NEXT;

  name:
    if (recentCount_) {
      const COmnilexToken& t = la_[RecentSlot(0)].tok;
      nameText_.assign(t.text ? t.text : "", t.text ? static_cast<size_t>(t.length) : 0);
    } else {
      nameText_.clear();
    }
    ext_->OnName(nameText_.c_str());
    TARLIN_STOPPED;
    pc += 1;
    TARLIN_NEXT;

  pred:
    if (ext_->Accept(code[pc + 1])) {
      TARLIN_STOPPED;
      pc += 2;
      TARLIN_NEXT;
    }
    if (stopped_ || Current() == -2 || !SyntaxError(detail)) return false;
    goto restart;

  node:
    nodes_.push_back(ext_->CreateNode(code[pc + 1]));
    TARLIN_STOPPED;
    pc += 2;
    TARLIN_NEXT;

  nil:
    nodes_.push_back(nullptr);
    pc += 1;
    TARLIN_NEXT;

  setChildren : {
    const size_t n = static_cast<size_t>(code[pc + 1]);
    if (nodes_.size() < n) return NodeFault();
    set[0] = nodes_.back();
    for (size_t i = 1; i < n; ++i) set[i] = nodes_[nodes_.size() - n + i - 1];
    nodes_.resize(nodes_.size() - n);
    nodes_.push_back(ext_->SetChildren(set, static_cast<int>(n)));
    TARLIN_STOPPED;
    pc += 2;
    TARLIN_NEXT;
  }

  addChildren:
    if (nodes_.size() < 2) return NodeFault();
    set[1] = PopNode();
    set[0] = PopNode();
    nodes_.push_back(ext_->AddChildren(set, code[pc + 1]));
    TARLIN_STOPPED;
    pc += 2;
    TARLIN_NEXT;

  loops:
    errorReported_ = true;
    ext_->OnError(kOmnilexBadGrammar, curLine_, curCol_, GetFileName(), "grammar loops", 0);
    return false;
#undef TARLIN_NEXT
#undef TARLIN_IDLE
#undef TARLIN_STOPPED
  }

  bool NodeFault() {
    errorReported_ = true;
    ext_->OnError(kOmnilexBadGrammar, curLine_, curCol_, GetFileName(), "node stack", 0);
    return false;
  }
};

uint32_t SourceReader::AddRef() { return a_->AddRef(); }
uint32_t SourceReader::Release() { return a_->Release(); }
bool SourceReader::Open(const char* path) { return a_->OpenFile(path); }

class Instance final : public IOmnilexInstance {
 public:
  int32_t QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return kOmnilexNoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  bool GetAnalyzerInterface(IOmnilexExternal* external, IOmnilexAnalyzer** out) override {
    if (!out) return false;
    *out = nullptr;
    if (!external) return false;
    *out = new Analyzer(external);
    return true;
  }

 private:
  ~Instance() = default;
  uint32_t refs_ = 1;
};

}  // namespace
}  // namespace omnilex

TARLIN_EXTERN_C bool CreateOmnilexInstance(IOmnilexInstance** out) {
  if (!out) return false;
  *out = nullptr;
  return platform::GuardExport(false, [&] {
    *out = new omnilex::Instance();
    return true;
  });
}
