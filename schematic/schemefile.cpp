/*
 * Turns a schematic document into line-based text and back, in memory or through a file. Writing
 * walks the tree of corpora recursively into one string stream. Reading takes one line at a time,
 * splits it into words held in a shared token list, and lets two mutually recursive functions
 * consume records up to their "end". The new tree grows apart from the document and is handed over
 * once the whole text has been accepted. Writer and reader agree on field order and field count,
 * so a change to a record has to be made on both sides.
 */
#include "schematic/schemefile.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "platform/runfiles.h"
#include "schematic/nets.h"


namespace schematic {

namespace {

// Depth is 0 for the top corpus and the check is "greater than", so 257 corpora inside one another
// still load. Each level costs two stack frames in the reader.
constexpr int MaxDepth = 256;  // nesting of corpora a file may have

// Keeps any text on one line, which the line-by-line reader depends on: a line feed is written as
// a backslash and an n. Bytes not listed here pass through unchanged.
std::string Quote(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    // The backslash needs escaping as much as the quote does: a text ending in one would otherwise
    // swallow its own closing quote on reading.
    if (c == '"' || c == '\\')
      r += '\\', r += c;
    else if (c == '\n')
      r += "\\n";
    else if (c == '\r')
      r += "\\r";
    else if (c == '\t')
      r += "\\t";
    else
      r += c;
  }
  return r + "\"";
}

// Eleven fields follow the key, and ReadContact counts exactly twelve words. The same layout
// serves "contact" and "port" lines; only the key differs.
void WriteContact(std::ostringstream& o, const std::string& indent, const char* key, const CSchContact& c) {
  o << indent << key << ' ' << Quote(c.name) << ' ' << Quote(c.caption) << ' ' << Quote(c.net) << ' ' << c.signalType
    << ' ' << c.direction << ' ' << c.driveMode << ' ' << c.x << ' ' << c.y << ' ' << c.orientation << ' ' << c.shape
    << ' ' << c.width << '\n';
}

// Here depth counts indentation steps of two blanks, not corpora: a nested corpus sits inside a
// "scheme" block and so goes two steps deeper. The reader skips leading blanks, so indentation
// carries no meaning.
void WriteCorpus(std::ostringstream& o, const CSchCorpus& c, int depth) {
  std::string in(size_t(depth) * 2, ' ');
  o << in << "corpus " << Quote(c.name) << ' ' << c.type << ' ' << c.rect.left << ' ' << c.rect.top << ' '
    << c.rect.right << ' ' << c.rect.bottom << ' ' << c.placementFlag << ' ' << Quote(c.project) << ' '
    << Quote(c.libraryPath) << '\n';
  for (auto& [k, v] : c.properties) o << in << "  property " << k << ' ' << v << '\n';
  for (auto& p : c.parameters)
    o << in << "  parameter " << Quote(p->name) << ' ' << p->type << ' ' << p->kind << ' ' << Quote(p->value) << ' '
      << Quote(p->command) << '\n';
  for (auto& k : c.contacts) WriteContact(o, in + "  ", "contact", *k);
  for (auto& t : c.texts) o << in << "  text " << Quote(t->text) << ' ' << t->x << ' ' << t->y << '\n';
  // An empty scheme is left out. Nothing is lost, as the reader reaches a new corpus's scheme
  // without needing this block.
  if (!c.scheme->contacts.empty() || !c.scheme->corpora.empty()) {
    o << in << "  scheme\n";
    for (auto& k : c.scheme->contacts) WriteContact(o, in + "    ", "port", *k);
    for (auto& s : c.scheme->corpora) WriteCorpus(o, *s, depth + 2);
    o << in << "  end\n";
  }
  o << in << "end\n";
}

// The most words a record has (a contact); a line with more is damaged, and keeping its words
// would take many times its size.
constexpr size_t MaxWords = 16;

// Splits one line into words and quoted texts.
bool Tokens(const std::string& line, std::vector<std::string>& out, std::string& why) {
  // A blank line gives true with no words; Next relies on that to pass over it.
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    // Tested before a word is taken, so sixteen words pass and the first character of a
    // seventeenth fails.
    if (out.size() == MaxWords) {
      // Looked at once: the blanks after the last word end the line.
      if (line.find_first_not_of(" \t\r", i) == std::string::npos) break;
      why = "more words than any record has";
      return false;
    }
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
      continue;
    }
    std::string t;
    if (c == '"') {
      i++;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // Undoes Quote: n, r and t become control characters and any other escaped character
        // stands for itself. A backslash that ends the line is kept as it is, and the text is then
        // refused as unclosed.
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          t += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        } else {
          t += d;
        }
      }
      if (!closed) {
        why = "text without its closing quote";
        return false;
      }
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        why = "text glued to its closing quote";
        return false;
      }
    } else {
      // A quote inside a word is a text whose opening quote is missing.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') {
          why = "a quote inside a word";
          return false;
        }
        t += line[i++];
      }
    }
    // An empty quoted text is stored as an empty word, so the fields after it keep their
    // positions.
    out.push_back(t);
  }
  return true;
}

// Serves for one Read, as position and line number are not reset. It keeps references to the text
// and the document, so both must outlive it.
class CReader {
 public:
  // The text is read line by line as the records are: a file of many short lines takes no
  // more memory than one line.
  CReader(const std::string& text, CSchDocument& doc) : doc_(doc), text_(text) {}

  bool Read(std::unique_ptr<CSchCorpus>& top, std::string& project, std::string& error) {
    std::string head;
    // Trailing blanks and a carriage return are trimmed, so a head line ending in CR LF is
    // accepted.
    if (!NextLine(head) || Trim(head) != SchemeFileHead) {
      at_ = 1;
      return Fail(error, "not a scheme file (its first line must be \"" + std::string(SchemeFileHead) + "\")");
    }
    if (!Next(error)) return error == eof_ ? Fail(error, "no corpus in the file") : false;
    // The project line is optional; without it the caller's string stays as it was passed in.
    if (tok_.size() == 2 && tok_[0] == "project") {
      project = tok_[1];
      if (!Next(error)) return error == eof_ ? Fail(error, "no corpus in the file") : false;
    }
    top = std::make_unique<CSchCorpus>(&doc_);
    if (!ReadCorpus(*top, 0, error)) return false;
    // Here a failing Next is the good outcome, provided it failed with eof_. Success means a
    // surplus record, and another error means a malformed line after the corpus.
    if (Next(error)) return Fail(error, "text after the top corpus");
    if (error != eof_) return false;
    error.clear();
    return true;
  }

 private:
  static std::string Trim(const std::string& s) {
    size_t e = s.find_last_not_of(" \t\r");
    return e == std::string::npos ? "" : s.substr(0, e + 1);
  }
  bool Fail(std::string& error, const std::string& why) {
    error = "line " + std::to_string(at_) + ": " + why;
    return false;
  }
  // The next line of the text without its line feed (at_ is its number); false at the end.
  bool NextLine(std::string& line) {
    // After a last line without a line feed pos_ is one past the size: five characters leave it at
    // 6. Hence the test is not for equality.
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line.assign(text_, pos_, end - pos_);
    pos_ = end + 1;
    ++at_;
    return true;
  }
  // Moves to the next line that has words; at the end of the text `error` becomes eof_.
  bool Next(std::string& error) {
    // False has two meanings: eof_ in `error` for the end of the text, or a finished message for a
    // bad line. Callers compare with eof_ to say what was still expected.
    std::string why, l;
    while (NextLine(l)) {
      if (!Tokens(l, tok_, why)) return Fail(error, why);
      if (!tok_.empty()) return true;
    }
    error = eof_;
    return false;
  }
  bool Int(size_t i, int& v) {
    if (i >= tok_.size()) return false;
    try {
      size_t used = 0;
      long long n = std::stoll(tok_[i], &used);
      // "12x" converts but uses two of three characters, so it is refused. The range is checked in
      // the wider type before narrowing; on failure v keeps its value.
      if (used != tok_[i].size() || n < INT32_MIN || n > INT32_MAX) return false;
      v = int(n);
      return true;
    } catch (...) {
      return false;
    }
  }
  bool ReadContact(CSchContact& c, std::string& error) {
    if (tok_.size() != 12) return Fail(error, "a contact has 11 fields");
    c.name = tok_[1], c.caption = tok_[2], c.net = tok_[3];
    // The width goes through a local so that the contact receives it only after both range checks.
    int w = 0;
    if (!Int(4, c.signalType) || !Int(5, c.direction) || !Int(6, c.driveMode) || !Int(7, c.x) || !Int(8, c.y) ||
        !Int(9, c.orientation) || !Int(10, c.shape) || !Int(11, w) || w < 0)
      return Fail(error, "bad number in a contact");
    // The netlist writer allocates per bit: a width beyond any net bit only exhausts memory.
    if (w > MaxNetBit) return Fail(error, "contact width above " + std::to_string(MaxNetBit));
    c.width = w;
    return true;
  }
  // tok_ holds the corpus line; reads up to and including its "end".
  bool ReadCorpus(CSchCorpus& c, int depth, std::string& error) {
    if (depth > MaxDepth) return Fail(error, "corpora nested too deep");
    if (tok_.size() != 10 || tok_[0] != "corpus") return Fail(error, "\"corpus\" with 9 fields expected");
    c.name = tok_[1];
    if (!Int(2, c.type) || !Int(3, c.rect.left) || !Int(4, c.rect.top) || !Int(5, c.rect.right) ||
        !Int(6, c.rect.bottom) || !Int(7, c.placementFlag))
      return Fail(error, "bad number in a corpus");
    c.project = tok_[8], c.libraryPath = tok_[9];
    if (!c.libraryPath.empty() && c.project.empty()) return Fail(error, "a library element without its project");
    for (;;) {
      if (!Next(error)) return error == eof_ ? Fail(error, "\"end\" missing") : false;
      // A reference into tok_, which the nested reads below overwrite; it must not be used after
      // them.
      const std::string& k = tok_[0];
      if (k == "end") return true;
      if (k == "property") {
        int p = 0, v = 0;
        if (tok_.size() != 3 || !Int(1, p) || !Int(2, v)) return Fail(error, "bad property");
        // A repeated key replaces the earlier value.
        c.properties[p] = v;
      } else if (k == "parameter") {
        auto p = std::make_unique<CSchParameter>(&doc_);
        if (tok_.size() != 6 || !Int(2, p->type) || !Int(3, p->kind)) return Fail(error, "bad parameter");
        p->name = tok_[1], p->value = tok_[4], p->command = tok_[5];
        c.parameters.push_back(std::move(p));
      } else if (k == "contact") {
        // The contact joins the tree before its fields are checked. A failure leaves it half
        // filled, but then the whole new tree is dropped.
        if (!ReadContact(*c.NewContact(), error)) return false;
      } else if (k == "text") {
        auto t = std::make_unique<CSchText>(&doc_);
        if (tok_.size() != 4 || !Int(2, t->x) || !Int(3, t->y)) return Fail(error, "bad text");
        t->text = tok_[1];
        c.texts.push_back(std::move(t));
      } else if (k == "scheme") {
        if (!ReadScheme(c, depth, error)) return false;
      } else {
        return Fail(error, "unknown record \"" + k + "\"");
      }
    }
  }
  // Entered with tok_ on the "scheme" line and left on its "end". `depth` is that of the owning
  // corpus, so corpora placed inside get one more.
  bool ReadScheme(CSchCorpus& c, int depth, std::string& error) {
    for (;;) {
      if (!Next(error)) return error == eof_ ? Fail(error, "\"end\" of a scheme missing") : false;
      if (tok_[0] == "end") return true;
      if (tok_[0] == "port") {
        if (!ReadContact(*c.scheme->NewContact(), error)) return false;
      } else if (tok_[0] == "corpus") {
        if (!ReadCorpus(*c.scheme->NewCorpus(), depth + 1, error)) return false;
      } else {
        return Fail(error, "unknown record \"" + tok_[0] + "\" in a scheme");
      }
    }
  }

  CSchDocument& doc_;
  const std::string& text_;
  size_t pos_ = 0;
  // Words of the current line, replaced by each Next. Next succeeds only with at least one word,
  // so tok_[0] exists after it.
  std::vector<std::string> tok_;
  size_t at_ = 0;
  // Cannot be mistaken for a real error, as every message from Fail begins with "line ".
  const std::string eof_ = "\x01eof";
};

}  // namespace

std::string SchemeToText(const CSchDocument& doc) {
  std::ostringstream o;
  o << SchemeFileHead << '\n' << "project " << Quote(doc.projectPath) << '\n';
  WriteCorpus(o, doc.Top(), 0);
  return o.str();
}

bool SchemeFromText(const std::string& text, CSchDocument& doc, std::string& error) {
  std::unique_ptr<CSchCorpus> top;
  std::string project;
  CReader reader(text, doc);
  error.clear();
  if (!reader.Read(top, project, error)) return false;
  // Reached only after a complete read; until here the parsed tree and path live in locals.
  doc.SetTop(std::move(top));
  doc.projectPath = project;
  return true;
}

bool SaveScheme(const CSchDocument& doc, const std::string& path, std::string& error) {
  if (WriteReplacingFile(path, SchemeToText(doc))) return true;
  error = "cannot write " + path;
  return false;
}

bool LoadScheme(const std::string& path, CSchDocument& doc, std::string& error) {
  // Only a regular file is read: a FIFO or a device would hold the reader.
  std::string text;
  if (!ReadRegularFile(path, text, MaxSchemeFileBytes)) {
    // errno is examined before any string is built, as building one could change it.
    error = errno == EFBIG ? path + ": larger than a scheme file can be (" + std::to_string(MaxSchemeFileBytes >> 20) +
                                 " MB)"
                           : path + ": cannot open (not a readable file)";
    return false;
  }
  if (!SchemeFromText(text, doc, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace schematic
