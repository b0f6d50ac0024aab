// The grammar compiler: the grammar model to token ids, scanner states, parser decisions and
// code, written as the blob the analyser reads.
#include "analyser/grammar_compiler.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "analyser/grammar_format.h"
#include "analyser/grammar_reader.h"
#include "analyser/grammar_tables.h"

namespace omnilex {
namespace {

using grammar::CharSet;
using grammar::ClassKind;
using grammar::CompileError;
using grammar::Keyword;
using grammar::Node;
using grammar::Pattern;
using grammar::Reader;
using grammar::Source;

// Compiles a grammar model into a byte blob in passes that must run in order, since each reads
// members filled by the ones before. Tokens numbers the classes and keywords, Scanner merges their
// patterns into one automaton plus a keyword hash table, and Parser works out what each rule can
// begin with and be followed by before it emits a small instruction program with decision tables.
// Write then lays all of it out as bytes. Grammar errors are thrown as CompileError and become
// messages in CompileGrammarText, whereas greedy choices only add warnings.
std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- Bit sets over token ids ---------------------------------------------------------

struct Bits {
  // One bit per token id: id 70 is bit 6 of word 1.
  std::vector<uint64_t> w;
  explicit Bits(size_t n = 0) : w((n + 63) / 64) {}
  void Set(size_t i) { w[i / 64] |= uint64_t(1) << (i % 64); }
  bool Test(size_t i) const { return (w[i / 64] >> (i % 64)) & 1; }
  // Returns whether a bit was new, which is how the loop in Parser and, through Walk, the one in
  // Follow know when to stop. It walks the words of this set, so both sets must be built for the
  // same token count.
  bool OrWith(const Bits& o) {
    bool changed = false;
    for (size_t i = 0; i < w.size(); ++i) {
      uint64_t v = w[i] | o.w[i];
      if (v != w[i]) {
        w[i] = v;
        changed = true;
      }
    }
    return changed;
  }
};

// ---- Compiler ------------------------------------------------------------------------

class Compiler {
 public:
  explicit Compiler(Reader& r) : g_(r) {}
  std::string warnings;

  std::vector<uint8_t> Run() {
    Tokens();
    Scanner();
    Parser();
    return Write();
  }

 private:
  // Not just read: Tokens appends keywords to the model and rewrites some nodes, and Resolve fills
  // in their rule and token ids.
  Reader& g_;

  // Token ids: 0 end of source, 1 bad character, then classes, then keywords.
  std::vector<int> idType_;
  // Indexed by token id like idType_, and used only in messages.
  std::vector<std::string> idName_;
  std::map<std::string, int> tokenByName_;
  std::map<std::string, int> keywordBySpelling_;  // spelling (folded) -> keyword index
  std::vector<int> keywordId_;                    // keyword index -> token id
  std::vector<int> classId_;                      // class index -> token id

  // Every lookup in keywordBySpelling_ goes through this, so in a case-insensitive grammar "Mov"
  // and "MOV" are one keyword.
  std::string Fold(const std::string& s) const { return g_.caseSensitive ? s : Lower(s); }

  // The text a class matches when its pattern is one fixed text, else "".
  static std::string FixedText(const Pattern& p) {
    // Appends the byte of a set that holds exactly one. Any wider set, repeat or nested sequence
    // makes the whole text count as not fixed.
    auto one = [](const Pattern& a, std::string& out) {
      if (a.kind != Pattern::kSet || a.set.count() != 1) return false;
      for (int b = 0; b < 256; ++b)
        if (a.set.test(b)) out += static_cast<char>(b);
      return true;
    };
    std::string s;
    if (p.kind == Pattern::kSeq) {
      for (auto& k : p.kids)
        if (!one(*k, s)) return "";
      return s;
    }
    return one(p, s) ? s : "";
  }
  std::map<std::string, int> classByText_;  // fixed text -> token id

  void Tokens() {
    // The two reserved ids carry the types -1 and -2, so the first class gets id 2.
    idType_ = {-1, -2};
    idName_ = {"EOF", "end of source"};
    tokenByName_["EOF"] = 0;
    std::set<int> used;
    std::map<std::string, std::string> names;
    // Classes and declared keywords share one space of names and one of type numbers, so a clash
    // between the two kinds is caught as well. An empty name skips the name check, but its number
    // is still claimed.
    auto claim = [&](const std::string& name, int type, const std::string& where) {
      if (!name.empty()) {
        if (name == "EOF" || !names.emplace(name, where).second)
          throw CompileError{where + ": '" + name + "' declared twice"};
      }
      if (!used.insert(type).second)
        throw CompileError{where + ": token number " + std::to_string(type) + " used twice"};
    };
    int eolCount = 0;
    for (auto& c : g_.classes) {
      claim(c.name, c.type, c.where);
      if (c.kind == ClassKind::kEol && ++eolCount > 1) throw CompileError{c.where + ": only one eol class is allowed"};
      classId_.push_back(static_cast<int>(idType_.size()));
      tokenByName_[c.name] = classId_.back();
      std::string fixed = FixedText(*c.pattern);
      // emplace keeps the earlier class when two have the same fixed text, which agrees with the
      // scanner, where the lower class index wins. Skip classes stay out, so quoted text in a rule
      // is never bound to one.
      if (!fixed.empty() && c.kind != ClassKind::kSkip) classByText_.emplace(fixed, classId_.back());
      idType_.push_back(c.type);
      idName_.push_back(c.name);
    }
    for (size_t k = 0; k < g_.keywords.size(); ++k) {
      auto& kw = g_.keywords[k];
      claim(kw.name, kw.type, kw.where);
      for (auto& s : kw.spellings) {
        if (!keywordBySpelling_.emplace(Fold(s), static_cast<int>(k)).second)
          throw CompileError{kw.where + ": keyword \"" + s + "\" declared twice"};
      }
    }
    // Keywords written only in rules take the next free numbers.
    int next = used.empty() ? 0 : *used.rbegin() + 1;
    // Needs all declared spellings, because a declared keyword takes precedence over a class with
    // the same text. Numbers are dealt out in the order of first appearance in the rules: if 40 is
    // the highest declared number, the first new keyword gets 41, and a second use of it finds the
    // entry made by the first.
    std::function<void(Node*)> collect = [&](Node* n) {
      if (n->kind == Node::kKeyword && classByText_.count(n->text) && !keywordBySpelling_.count(Fold(n->text))) {
        n->kind = Node::kRef;  // "," in a rule is the class whose text is ","
        n->tokenId = classByText_.at(n->text);
      } else if (n->kind == Node::kKeyword && !keywordBySpelling_.count(Fold(n->text))) {
        if (next > kMaxType) throw CompileError{n->where + ": too many keywords"};
        Keyword kw;
        kw.type = next++;
        kw.spellings.push_back(n->text);
        kw.where = n->where;
        // size() is read before the push_back, so it is the index the new keyword is about to
        // take.
        keywordBySpelling_[Fold(n->text)] = static_cast<int>(g_.keywords.size());
        g_.keywords.push_back(std::move(kw));
      }
      for (auto& k : n->kids) collect(k.get());
    };
    for (auto& r : g_.rules) collect(r.body.get());
    // Ids are given only now, when the keywords found in rules are in the list too. That puts
    // every keyword id after all class ids in one unbroken run, which Write relies on when it
    // subtracts keywordId_.front().
    for (auto& kw : g_.keywords) {
      keywordId_.push_back(static_cast<int>(idType_.size()));
      if (!kw.name.empty()) tokenByName_[kw.name] = keywordId_.back();
      idType_.push_back(kw.type);
      idName_.push_back(kw.name.empty() ? "\"" + kw.spellings[0] + "\"" : kw.name);
    }
  }

  // ---- Scanner ----

  struct NState {
    // A state with next >= 0 consumes one byte of set; the others move on over eps1 and eps2
    // without consuming anything.
    CharSet set;
    int next = -1;
    int eps1 = -1, eps2 = -1;
    int accept = -1;  // priority
  };
  std::vector<NState> nfa_;
  // States are named by index and not by pointer, because nfa_ may move its elements as it grows.
  int NewState() {
    nfa_.emplace_back();
    return static_cast<int>(nfa_.size()) - 1;
  }
  // Builds a fragment; returns {start, end}.
  std::pair<int, int> Build(const Pattern& p) {
    // The end state of a finished fragment has no outgoing edges, so the caller is free to link it
    // onwards through eps1.
    switch (p.kind) {
      case Pattern::kSet: {
        int s = NewState(), e = NewState();
        nfa_[s].set = p.set;
        nfa_[s].next = e;
        return {s, e};
      }
      case Pattern::kSeq: {
        auto first = Build(*p.kids[0]);
        int end = first.second;
        for (size_t i = 1; i < p.kids.size(); ++i) {
          auto f = Build(*p.kids[i]);
          nfa_[end].eps1 = f.first;
          end = f.second;
        }
        return {first.first, end};
      }
      case Pattern::kAlt: {
        // A chain of split states.
        int s = NewState(), e = NewState();
        // A state has only two free edges, hence the chain. With three branches, s leads to the
        // first branch and a second split, that one to the second branch and a third split, and
        // the third has only eps1, to the last branch.
        int split = s;
        for (size_t i = 0; i < p.kids.size(); ++i) {
          auto f = Build(*p.kids[i]);
          nfa_[f.second].eps1 = e;
          if (i + 1 < p.kids.size()) {
            int more = NewState();
            nfa_[split].eps1 = f.first;
            nfa_[split].eps2 = more;
            split = more;
          } else {
            nfa_[split].eps1 = f.first;
          }
        }
        return {s, e};
      }
      case Pattern::kStar:
      case Pattern::kPlus:
      case Pattern::kOpt: {
        // The edge from s to e is the way round the body, which kPlus lacks, so its body must be
        // passed at least once. For kStar and kPlus the end of the body leads back to its start or
        // out to e; for kOpt it only leads out.
        int s = NewState(), e = NewState();
        auto f = Build(*p.kids[0]);
        nfa_[s].eps1 = f.first;
        if (p.kind != Pattern::kPlus) nfa_[s].eps2 = e;
        if (p.kind == Pattern::kOpt) {
          nfa_[f.second].eps1 = e;
        } else {
          nfa_[f.second].eps1 = f.first;
          nfa_[f.second].eps2 = e;
        }
        return {s, e};
      }
    }
    return {-1, -1};
  }
  // Without case sensitivity each letter becomes a set of both its cases, so "if" also matches
  // "IF" and "iF".
  static std::unique_ptr<Pattern> Literal(const std::string& s, bool caseSensitive) {
    auto seq = std::make_unique<Pattern>();
    seq->kind = Pattern::kSeq;
    for (unsigned char ch : s) {
      auto a = std::make_unique<Pattern>();
      a->set.set(ch);
      if (!caseSensitive) {
        a->set.set(static_cast<unsigned char>(std::tolower(ch)));
        a->set.set(static_cast<unsigned char>(std::toupper(ch)));
      }
      seq->kids.push_back(std::move(a));
    }
    return seq;
  }

  // State 0 is the start state. A byte is mapped to its class first and the class picks the
  // column, so a row needs one entry per class and not 256.
  struct Dfa {
    std::vector<uint8_t> byteClass = std::vector<uint8_t>(256);
    int classes = 0;
    std::vector<std::vector<int>> trans;  // state -> class -> state or -1
    std::vector<int> accept;              // priority or -1
  };

  // Priorities: 0..L-1 literal keywords, then L + class index.
  Dfa MakeDfa(const std::vector<const Pattern*>& pats) {
    nfa_.clear();
    int start = NewState();
    int chain = start;
    // The position in pats becomes the accept priority, so the order in which the caller lists the
    // patterns decides which one wins.
    for (size_t i = 0; i < pats.size(); ++i) {
      auto f = Build(*pats[i]);
      nfa_[f.second].accept = static_cast<int>(i);
      int more = NewState();
      nfa_[chain].eps1 = f.first;
      nfa_[chain].eps2 = more;
      chain = more;
    }
    Dfa d;
    // Byte classes: bytes with the same membership in every set are equivalent.
    std::map<std::vector<bool>, int> sig;
    std::vector<int> reps;
    // The signature of a byte records which consuming states accept it. If the only sets are 0-9
    // and a-z, byte 0 opens class 0 for the bytes in neither, '0' opens class 1 for the digits and
    // 'a' opens class 2 for the letters.
    for (int b = 0; b < 256; ++b) {
      std::vector<bool> v;
      for (auto& s : nfa_)
        if (s.next >= 0) v.push_back(s.set.test(b));
      auto it = sig.find(v);
      if (it == sig.end()) {
        it = sig.emplace(v, static_cast<int>(reps.size())).first;
        // One representative per class is enough for the transitions below, because all bytes of a
        // class belong to the same sets.
        reps.push_back(b);
      }
      d.byteClass[b] = static_cast<uint8_t>(it->second);
    }
    if (reps.size() > 255) throw CompileError{"too many distinct byte classes"};
    d.classes = static_cast<int>(reps.size());
    // Adds every state reachable over free edges. The sort gives equal sets the same vector, which
    // add needs to recognise them as map keys.
    auto closure = [&](std::vector<int> set) {
      std::vector<int> stack = set;
      std::vector<bool> in(nfa_.size());
      for (int s : set) in[s] = true;
      while (!stack.empty()) {
        int s = stack.back();
        stack.pop_back();
        for (int e : {nfa_[s].eps1, nfa_[s].eps2})
          if (e >= 0 && !in[e]) {
            in[e] = true;
            set.push_back(e);
            stack.push_back(e);
          }
      }
      std::sort(set.begin(), set.end());
      return set;
    };
    std::map<std::vector<int>, int> index;
    std::vector<std::vector<int>> states;
    // Returns the id of a set seen before; a new set gets the next id, an accept value and a row
    // of dead transitions.
    auto add = [&](std::vector<int> set) {
      auto it = index.find(set);
      if (it != index.end()) return it->second;
      int id = static_cast<int>(states.size());
      if (id >= static_cast<int>(kMaxStates)) throw CompileError{"token patterns give too many scanner states"};
      index.emplace(set, id);
      states.push_back(set);
      // The lowest number wins. If a text completes both the pattern with priority 0 and the one
      // with priority 3, the state accepts 0.
      int acc = -1;
      for (int s : set)
        if (nfa_[s].accept >= 0 && (acc < 0 || nfa_[s].accept < acc)) acc = nfa_[s].accept;
      d.accept.push_back(acc);
      d.trans.emplace_back(d.classes, -1);
      return id;
    };
    add(closure({start}));
    // add appends to states while this loop runs, so the loop also covers the sets it discovers
    // and ends when no new one turns up. Plain indexing is needed here, since growth would
    // invalidate iterators.
    for (size_t i = 0; i < states.size(); ++i) {
      for (int c = 0; c < d.classes; ++c) {
        std::vector<int> moved;
        for (int s : states[i])
          if (nfa_[s].next >= 0 && nfa_[s].set.test(reps[c])) moved.push_back(nfa_[s].next);
        if (moved.empty()) continue;
        // closure keeps duplicates in its argument, and a set with a repeated member would be
        // taken for a different state, so they are removed first.
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        // add may append a row and move the whole table, so it has to finish before d.trans[i] is
        // touched.
        int t = add(closure(moved));
        d.trans[i][c] = t;
      }
    }
    return d;
  }
  // The priority that matches the whole of s (longest match from the start), or -1.
  static int MatchWhole(const Dfa& d, const std::string& s) {
    // The result is -1 both when the text runs into a dead end and when it stops in a state that
    // accepts nothing.
    int st = 0;
    for (unsigned char ch : s) {
      st = d.trans[st][d.byteClass[ch]];
      if (st < 0) return -1;
    }
    return d.accept[st];
  }

  Dfa dfa_;
  struct OutClass {
    int type;
    uint32_t flags;
  };
  // Must be filled in the same order as the pattern list given to MakeDfa, because the accept
  // values of dfa_ index it.
  std::vector<OutClass> outClasses_;  // index = priority
  struct Slot {
    std::string text;
    int type = 0;
    bool used = false;
  };
  std::vector<Slot> slots_;
  // Length of the longest spelling in slots_; spellings with a pattern of their own do not count.
  uint32_t maxKeyword_ = 0;

  void Scanner() {
    // Which keywords are found through a class's text, which need a pattern of their own.
    std::vector<const Pattern*> pats;
    for (auto& c : g_.classes) pats.push_back(c.pattern.get());
    // This first automaton holds the classes alone, so its priorities are class indexes. It only
    // serves to find out which class would scan each spelling.
    Dfa classesOnly = MakeDfa(pats);
    std::vector<bool> lookup(g_.classes.size());
    std::vector<std::pair<std::string, int>> hashed;  // folded spelling, type
    std::vector<std::pair<std::string, int>> literal;
    for (auto& kw : g_.keywords) {
      for (auto& s : kw.spellings) {
        int by = MatchWhole(classesOnly, s);
        // In a case-insensitive grammar a spelling such as "MOV" gets a second try in lower case,
        // so that it still finds a class whose pattern lists only a-z.
        if (by < 0 && !g_.caseSensitive) by = MatchWhole(classesOnly, Lower(s));
        // Only a kToken class can carry keywords. With an identifier class "mov" goes into the
        // hash table, while a spelling that no class matches in full, or that a skip or eol class
        // matches, gets a literal pattern.
        if (by >= 0 && g_.classes[by].kind == ClassKind::kToken) {
          lookup[by] = true;
          hashed.emplace_back(Fold(s), kw.type);
        } else {
          literal.emplace_back(s, kw.type);
        }
      }
    }
    // Owns the literal patterns, since all holds bare pointers; it must outlive the MakeDfa call
    // below.
    std::vector<std::unique_ptr<Pattern>> own;
    std::vector<const Pattern*> all;
    for (auto& l : literal) {
      own.push_back(Literal(l.first, g_.caseSensitive));
      all.push_back(own.back().get());
      // Literals go in before the classes, so they have the lower priority numbers and win over a
      // class that matches the same text.
      outClasses_.push_back({l.second, 0});
    }
    for (size_t i = 0; i < g_.classes.size(); ++i) {
      all.push_back(g_.classes[i].pattern.get());
      uint32_t f = 0;
      if (g_.classes[i].kind == ClassKind::kSkip) f |= kClassSkip;
      if (lookup[i]) f |= kClassKeywords;
      outClasses_.push_back({g_.classes[i].type, f});
    }
    dfa_ = MakeDfa(all);
    // If the start state accepts, some token could be found without consuming any input. Its
    // priority tells which: numbers below literal.size() are keywords, and the rest are class
    // indexes after subtracting that size.
    if (dfa_.accept[0] >= 0) {
      int p = dfa_.accept[0];
      std::string what = p < static_cast<int>(literal.size()) ? "a keyword" : g_.classes[p - literal.size()].name;
      throw CompileError{"token class " + what + " matches the empty text"};
    }
    // Keyword hash table: open addressing, at most half full.
    size_t n = 8;
    while (n < hashed.size() * 2) n *= 2;
    // n is a power of two, so n - 1 works as a mask: 5 spellings need 10 slots and get 16. With
    // nothing to look up, the table has no slots at all.
    slots_.assign(hashed.empty() ? 0 : n, Slot{});
    for (auto& h : hashed) {
      maxKeyword_ = std::max<uint32_t>(maxKeyword_, static_cast<uint32_t>(h.first.size()));
      // The hash is taken over the folded spelling. A taken slot sends the search on to the next
      // one, wrapping at the end, and it stops because at least half of the slots stay free.
      uint32_t i = KeywordHash(h.first.data(), h.first.size()) & (n - 1);
      while (slots_[i].used) i = (i + 1) & (n - 1);
      slots_[i] = {h.first, h.second, true};
    }
  }

  // ---- Parser ----

  std::map<std::string, int> ruleIndex_;
  // This and ruleNullable_ are indexed by rule and grow to a fixed point in Parser. First and
  // Nullable read them for rule references, so their answers are complete only after that.
  std::vector<Bits> ruleFirst_;
  std::vector<bool> ruleNullable_;
  size_t nTok_ = 0;

  // Needs ruleIndex_ to be complete, so that a rule can refer to one declared later. References
  // that Tokens has already bound to a class have a tokenId and are left alone.
  void Resolve(Node* n) {
    if (n->kind == Node::kKeyword) {
      n->tokenId = keywordId_[keywordBySpelling_.at(Fold(n->text))];
    } else if (n->kind == Node::kRef && n->tokenId < 0) {
      auto r = ruleIndex_.find(n->text);
      auto t = tokenByName_.find(n->text);
      if (r != ruleIndex_.end()) {
        n->rule = r->second;
      } else if (t != tokenByName_.end()) {
        n->tokenId = t->second;
      } else {
        throw CompileError{n->where + ": '" + n->text + "' is neither a token nor a rule"};
      }
    }
    for (auto& k : n->kids) Resolve(k.get());
  }
  // Actions, predicates and the node-building steps fall to the default and count as nullable, as
  // they match no token. A reference looks up ruleNullable_ and does not descend into the rule, so
  // recursive rules do no harm here.
  bool Nullable(const Node* n) const {
    switch (n->kind) {
      case Node::kSeq:
        for (auto& k : n->kids)
          if (!Nullable(k.get())) return false;
        return true;
      case Node::kAlt:
        for (auto& k : n->kids)
          if (Nullable(k.get())) return true;
        return false;
      case Node::kOpt:
      case Node::kStar: return true;
      case Node::kPlus: return Nullable(n->kids[0].get());
      case Node::kRef:
        if (n->rule >= 0) return ruleNullable_[n->rule];
        return false;
      case Node::kKeyword: return false;
      default: return true;
    }
  }
  // A sequence adds the sets of its kids up to and including the first that must match something:
  // for [ "a" ] "b" "c" the result is "a" and "b".
  Bits First(const Node* n) const {
    Bits b(nTok_);
    switch (n->kind) {
      case Node::kSeq:
        for (auto& k : n->kids) {
          b.OrWith(First(k.get()));
          if (!Nullable(k.get())) break;
        }
        break;
      case Node::kAlt:
        for (auto& k : n->kids) b.OrWith(First(k.get()));
        break;
      case Node::kOpt:
      case Node::kStar:
      case Node::kPlus: b = First(n->kids[0].get()); break;
      case Node::kRef:
        if (n->rule >= 0)
          b = ruleFirst_[n->rule];
        else
          b.Set(n->tokenId);
        break;
      case Node::kKeyword: b.Set(n->tokenId); break;
      default: break;
    }
    return b;
  }
  // Rules that n may call before it has matched a token.
  void LeftCalls(const Node* n, std::set<int>& out) const {
    switch (n->kind) {
      case Node::kSeq:
        for (auto& k : n->kids) {
          LeftCalls(k.get(), out);
          // Calls further right happen only after a token has been matched, so they cannot make
          // the rule left-recursive.
          if (!Nullable(k.get())) break;
        }
        break;
      case Node::kAlt:
      case Node::kOpt:
      case Node::kStar:
      case Node::kPlus:
        for (auto& k : n->kids) LeftCalls(k.get(), out);
        break;
      case Node::kRef:
        if (n->rule >= 0) out.insert(n->rule);
        break;
      default: break;
    }
  }
  // A body that can match nothing could let the generated loop go round without moving forward in
  // the source. The test is reliable only once ruleNullable_ is final.
  void CheckLoops(const Node* n, const std::string& rule) const {
    if ((n->kind == Node::kStar || n->kind == Node::kPlus) && Nullable(n->kids[0].get()))
      throw CompileError{n->where + ": the repeated part in rule '" + rule + "' can match nothing"};
    for (auto& k : n->kids) CheckLoops(k.get(), rule);
  }

  // What can follow each rule, to warn where an option or a loop is taken greedily although
  // the token could also end it.
  std::vector<Bits> ruleFollow_;
  bool followChanged_ = false;
  bool warn_ = false;
  std::set<const Node*> warned_;

  std::string Names(const Bits& b) const {
    std::string s;
    int n = 0;
    for (size_t t = 0; t < nTok_; ++t)
      if (b.Test(t)) {
        if (n++ < 4) s += (s.empty() ? "" : ", ") + idName_[t];
      }
    if (n > 4) s += ", ...";
    return s;
  }
  void Warn(const Node* n, const std::string& rule, const Bits& both, const char* what) {
    // warn_ stays off while the follow sets are still growing, so a message lists the final
    // overlap. warned_ limits each node to one message.
    if (!warn_ || !warned_.insert(n).second) return;
    warnings += n->where + ": warning: in rule '" + rule + "', " + what + " is taken on " + Names(both) +
                " although that can also follow it\n";
  }
  static Bits And(const Bits& a, const Bits& b) {
    Bits r = a;
    for (size_t i = 0; i < r.w.size(); ++i) r.w[i] &= b.w[i];
    return r;
  }
  static bool Any(const Bits& b) {
    for (auto w : b.w)
      if (w) return true;
    return false;
  }
  // Carries the set of tokens that can come after n down the tree; at a rule reference the set is
  // merged into the follow set of the called rule.
  void Walk(const Node* n, const Bits& follow, const std::string& rule) {
    switch (n->kind) {
      case Node::kSeq: {
        Bits f = follow;
        // Goes from right to left, because what follows a kid is whatever the next one can begin
        // with. If that next kid can be empty, what follows it is added too.
        for (size_t i = n->kids.size(); i-- > 0;) {
          const Node* k = n->kids[i].get();
          Walk(k, f, rule);
          Bits next = First(k);
          if (Nullable(k)) next.OrWith(f);
          f = next;
        }
        break;
      }
      case Node::kAlt: {
        bool nullable = false;
        Bits firsts(nTok_);
        for (auto& k : n->kids) {
          Walk(k.get(), follow, rule);
          if (Nullable(k.get()))
            nullable = true;
          else
            firsts.OrWith(First(k.get()));
        }
        // The empty way is reached through a default entry, so a token that also begins another
        // way selects that way and never the empty one, unless a predicate decides.
        if (nullable && Any(And(firsts, follow))) Warn(n, rule, And(firsts, follow), "a non-empty way");
        break;
      }
      case Node::kOpt: {
        Walk(n->kids[0].get(), follow, rule);
        Bits both = And(First(n->kids[0].get()), follow);
        if (Any(both)) Warn(n, rule, both, "[ ]");
        break;
      }
      case Node::kStar:
      case Node::kPlus: {
        // Inside a loop the body can be followed by another round of itself as well as by whatever
        // follows the loop.
        Bits f = First(n->kids[0].get());
        f.OrWith(follow);
        Walk(n->kids[0].get(), f, rule);
        Bits both = And(First(n->kids[0].get()), follow);
        if (Any(both)) Warn(n, rule, both, "another repetition");
        break;
      }
      case Node::kRef:
        if (n->rule >= 0 && ruleFollow_[n->rule].OrWith(follow)) followChanged_ = true;
        break;
      default: break;
    }
  }
  // Seeds the start rule with token 0, the end of source, and repeats until no set grows; bits are
  // never removed, so it comes to an end. The last pass changes nothing and is there for the
  // warnings.
  void Follow(int startRule) {
    ruleFollow_.assign(g_.rules.size(), Bits(nTok_));
    ruleFollow_[startRule].Set(0);
    do {
      followChanged_ = false;
      for (size_t i = 0; i < g_.rules.size(); ++i) Walk(g_.rules[i].body.get(), ruleFollow_[i], g_.rules[i].name);
    } while (followChanged_);
    warn_ = true;
    for (size_t i = 0; i < g_.rules.size(); ++i) Walk(g_.rules[i].body.get(), ruleFollow_[i], g_.rules[i].name);
  }

  // One flat list of words: each opcode is followed by its operand if it has one. Jump and
  // decision targets are indexes into it.
  std::vector<int32_t> code_;
  // target is first the index of a choice in MakeDecision; Gen replaces it with a code address
  // once the code for the choices is laid out.
  struct Entry {
    int tok;  // -1: default entry
    bool hasPred;
    int pred;
    int target;
  };
  struct Decision {
    std::vector<Entry> entries;  // token entries, then default entries
  };
  std::vector<Decision> decisions_;
  // Start of each rule in code_. kOpCall carries the rule index and not this address, so a call
  // can be emitted before the code of its rule exists.
  std::vector<int> ruleAddr_;
  int entry_ = 0;

  int Emit(int32_t op) {
    code_.push_back(op);
    return static_cast<int>(code_.size()) - 1;
  }
  int Emit(int32_t op, int32_t arg) {
    code_.push_back(op);
    code_.push_back(arg);
    return static_cast<int>(code_.size()) - 1;  // index of the operand
  }
  // Finds a predicate only as the node itself or as the first kid of a sequence. Gen with
  // skipLeadPred leaves out exactly these two shapes, so the two must change together.
  static const Node* LeadingPred(const Node* n) {
    if (n->kind == Node::kPred) return n;
    if (n->kind == Node::kSeq && !n->kids.empty() && n->kids[0]->kind == Node::kPred) return n->kids[0].get();
    return nullptr;
  }

  struct Choice {
    const Node* node;  // null: leave (the empty way of an option or loop)
    int target = -1;
  };
  // Builds decision entries for the choices (in grammar order) and checks them.
  int MakeDecision(std::vector<Choice>& choices, const std::string& where, const std::string& rule) {
    // A choice yields one entry for each token it can begin with, plus a default entry if it can
    // match nothing; leaving yields only a default. For [ "a" ] that is an entry on "a" with
    // target 0 and a default with target 1.
    Decision d;
    std::map<int, std::vector<Entry>> byTok;
    std::vector<Entry> defaults;
    for (size_t i = 0; i < choices.size(); ++i) {
      const Node* n = choices[i].node;
      const Node* pred = n ? LeadingPred(n) : nullptr;
      Entry e{-1, pred != nullptr, pred ? pred->value : 0, static_cast<int>(i)};
      if (!n || Nullable(n)) defaults.push_back(e);
      if (n) {
        Bits f = First(n);
        for (size_t t = 0; t < nTok_; ++t)
          if (f.Test(t)) {
            Entry te = e;
            te.tok = static_cast<int>(t);
            byTok[static_cast<int>(t)].push_back(te);
          }
      }
    }
    // Grammar order is kept within each list, and an entry without a predicate applies
    // unconditionally. Placed before others it would hide them, so only the last may lack one.
    auto check = [&](const std::vector<Entry>& list, const std::string& what) {
      for (size_t i = 0; i + 1 < list.size(); ++i)
        if (!list[i].hasPred)
          throw CompileError{where + ": in rule '" + rule + "', two ways can begin with " + what +
                             "; put a predicate at the start of all but the last"};
    };
    // byTok is an ordered map, so the token entries come out by ascending token id.
    for (auto& [t, list] : byTok) {
      check(list, idName_[t]);
      for (auto& e : list) d.entries.push_back(e);
    }
    check(defaults, "nothing (both can match the empty text)");
    for (auto& e : defaults) d.entries.push_back(e);
    decisions_.push_back(std::move(d));
    return static_cast<int>(decisions_.size()) - 1;
  }

  void Gen(const Node* n, const std::string& rule, bool skipLeadPred = false) {
    if (skipLeadPred && n->kind == Node::kPred) return;  // the decision has asked it
    switch (n->kind) {
      case Node::kSeq:
        for (size_t i = 0; i < n->kids.size(); ++i) {
          if (i == 0 && skipLeadPred && n->kids[0]->kind == Node::kPred) continue;
          Gen(n->kids[i].get(), rule);
        }
        break;
      case Node::kAlt: {
        std::vector<Choice> ch;
        for (auto& k : n->kids) ch.push_back({k.get()});
        int d = MakeDecision(ch, n->where, rule);
        Emit(kOpSwitch, d);
        // Each way ends in a jump whose operand stays 0 until the end is known. For "a" | "b"
        // starting at word 0, the switch takes words 0 and 1, the ways begin at 2 and 6, and both
        // jumps are patched to 10.
        std::vector<int> jumps;
        std::vector<int> targets;
        for (auto& k : n->kids) {
          targets.push_back(static_cast<int>(code_.size()));
          Gen(k.get(), rule, true);
          jumps.push_back(Emit(kOpJump, 0));
        }
        for (int j : jumps) code_[j] = static_cast<int32_t>(code_.size());
        // The decision is looked up by index again, since generating the ways may have added
        // decisions and moved the vector.
        for (auto& e : decisions_[d].entries) e.target = targets[e.target];
        break;
      }
      case Node::kOpt: {
        std::vector<Choice> ch{{n->kids[0].get()}, {nullptr}};
        int d = MakeDecision(ch, n->where, rule);
        Emit(kOpSwitch, d);
        int body = static_cast<int>(code_.size());
        Gen(n->kids[0].get(), rule, true);
        int end = static_cast<int>(code_.size());
        // Choice 0 is the body and choice 1 is leaving, following the order in which ch was
        // filled.
        for (auto& e : decisions_[d].entries) e.target = e.target == 0 ? body : end;
        break;
      }
      case Node::kStar:
      case Node::kPlus: {
        // Plus: the body first, then the same loop as Star.
        int jumpIn = -1;
        // The first round enters the body past the switch. With a one-token body starting at word
        // 0 the layout is this jump at 0, the switch at 2, the body at 4, the jump back to 2 at 6
        // and the end at 8; the operand here becomes 4.
        if (n->kind == Node::kPlus) jumpIn = Emit(kOpJump, 0);
        std::vector<Choice> ch{{n->kids[0].get()}, {nullptr}};
        int d = MakeDecision(ch, n->where, rule);
        int head = static_cast<int>(code_.size());
        Emit(kOpSwitch, d);
        int body = static_cast<int>(code_.size());
        if (jumpIn >= 0) code_[jumpIn] = body;
        Gen(n->kids[0].get(), rule, true);
        Emit(kOpJump, head);
        int end = static_cast<int>(code_.size());
        for (auto& e : decisions_[d].entries) e.target = e.target == 0 ? body : end;
        break;
      }
      case Node::kRef:
        if (n->rule >= 0)
          Emit(kOpCall, n->rule);
        else
          Emit(kOpMatch, n->tokenId);
        break;
      case Node::kKeyword: Emit(kOpMatch, n->tokenId); break;
      case Node::kAction: Emit(kOpAction, n->value); break;
      case Node::kNumber: Emit(kOpNumber, n->value); break;
      case Node::kName: Emit(kOpName); break;
      case Node::kPred: Emit(kOpPred, n->value); break;
      case Node::kNodeNew: Emit(kOpNode, n->value); break;
      case Node::kNil: Emit(kOpNil); break;
      case Node::kSet: Emit(kOpSet, n->value); break;
      case Node::kAdd: Emit(kOpAdd, n->value); break;
    }
  }

  void Parser() {
    if (g_.rules.empty()) throw CompileError{"the grammar has no rules"};
    for (size_t i = 0; i < g_.rules.size(); ++i) {
      auto& r = g_.rules[i];
      // A rule may not share its name with a token either, which is why Resolve can look in both
      // maps without a conflict.
      if (tokenByName_.count(r.name) || !ruleIndex_.emplace(r.name, static_cast<int>(i)).second)
        throw CompileError{r.where + ": '" + r.name + "' declared twice"};
    }
    // Must be set before the first Bits is built, as it gives the size of every set.
    nTok_ = idType_.size();
    for (auto& r : g_.rules) Resolve(r.body.get());
    ruleFirst_.assign(g_.rules.size(), Bits(nTok_));
    ruleNullable_.assign(g_.rules.size(), false);
    // Several rounds may be needed because a rule can refer to one further down. Flags only turn
    // on and sets only gain bits, so the loop ends.
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = 0; i < g_.rules.size(); ++i) {
        bool nl = Nullable(g_.rules[i].body.get());
        if (nl && !ruleNullable_[i]) {
          ruleNullable_[i] = true;
          changed = true;
        }
        if (ruleFirst_[i].OrWith(First(g_.rules[i].body.get()))) changed = true;
      }
    }
    // Left recursion: a rule that can reach itself before matching a token.
    std::vector<std::set<int>> calls(g_.rules.size());
    // Comes after the fixed point, because LeftCalls looks past kids that can be empty.
    for (size_t i = 0; i < g_.rules.size(); ++i) LeftCalls(g_.rules[i].body.get(), calls[i]);
    for (size_t i = 0; i < g_.rules.size(); ++i) {
      std::vector<bool> seen(g_.rules.size());
      // The search starts from the rules that rule i calls first, not from i itself, so meeting i
      // proves a cycle. With a = b "x" and b = a "y", the search for a takes b from the stack,
      // then a, and throws.
      std::vector<int> stack(calls[i].begin(), calls[i].end());
      while (!stack.empty()) {
        int r = stack.back();
        stack.pop_back();
        if (r == static_cast<int>(i))
          throw CompileError{g_.rules[i].where + ": rule '" + g_.rules[i].name +
                             "' is left-recursive (it can call itself before matching a token)"};
        if (seen[r]) continue;
        seen[r] = true;
        stack.insert(stack.end(), calls[r].begin(), calls[r].end());
      }
      CheckLoops(g_.rules[i].body.get(), g_.rules[i].name);
    }
    // If the grammar names no start rule, its first rule is used.
    int startRule = 0;
    if (!g_.start.empty()) {
      auto it = ruleIndex_.find(g_.start);
      if (it == ruleIndex_.end()) throw CompileError{"start rule '" + g_.start + "' not found"};
      startRule = it->second;
    }
    Follow(startRule);
    // The program: the start rule, then the end of the source.
    entry_ = 0;
    // These three instructions fill words 0 to 4, so the first rule begins at word 5.
    Emit(kOpCall, startRule);
    Emit(kOpMatch, 0);
    Emit(kOpHalt);
    for (auto& r : g_.rules) {
      ruleAddr_.push_back(static_cast<int>(code_.size()));
      Gen(r.body.get(), r.name);
      Emit(kOpRet);
    }
  }

  // ---- Output ----

  std::vector<uint8_t> out_;
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

  int TypeOf(const std::string& name, const std::string& what) {
    auto it = tokenByName_.find(name);
    if (it == tokenByName_.end())
      throw CompileError{g_.definesWhere + ": " + what + " '" + name + "' is not a declared token"};
    return idType_[it->second];
  }

  // The blob holds no field tags or section offsets, so the order of the writes is the format and
  // any reader has to follow it exactly. Parts of variable length are preceded by their counts.
  std::vector<uint8_t> Write() {
    out_.clear();
    U32(kBlobMagic);
    U32(0);  // size, patched below
    U8(kBlobMark);
    // Always fills 16 bytes, padding kBlobId with zeros if it is shorter.
    for (int i = 0; i < 16; ++i) U8(i < static_cast<int>(sizeof(kBlobId)) ? kBlobId[i] : 0);
    U8(0);
    U8(0);
    U8(0);
    U32(kBlobVersion);
    U32(g_.caseSensitive ? kFlagCaseSensitive : 0);
    // Stays kNoType if the grammar has no eol class; Tokens has already refused a second one.
    int eol = kNoType;
    for (auto& c : g_.classes)
      if (c.kind == ClassKind::kEol) eol = c.type;
    I32(eol);
    std::string defText;
    int defName = kNoType, defKw = kNoType;
    if (!g_.definesName.empty()) {
      defName = TypeOf(g_.definesName, "the defines name");
      auto it = tokenByName_.find(g_.definesKeyword);
      // Keyword ids come after all others, so a smaller id is the end of source or a class and is
      // refused.
      if (it == tokenByName_.end() || it->second < keywordId_.front())
        throw CompileError{g_.definesWhere + ": '" + g_.definesKeyword + "' is not a declared keyword"};
      defKw = idType_[it->second];
      // Turns a token id back into a keyword index: if the first keyword id is 12, token 14 is
      // keyword 2. The first spelling is written as declared, not folded.
      defText = g_.keywords[it->second - keywordId_.front()].spellings[0];
      if (eol == kNoType) throw CompileError{g_.definesWhere + ": defines need an eol class"};
    }
    I32(defName);
    I32(defKw);
    U32(static_cast<uint32_t>(defText.size()));
    for (char c : defText) U8(static_cast<uint8_t>(c));
    // Scanner.
    for (int b = 0; b < 256; ++b) U8(dfa_.byteClass[b]);
    // The counts come first because they give the size of the table that follows: states times
    // classes entries of 16 bits, row by row.
    U32(static_cast<uint32_t>(dfa_.classes));
    U32(static_cast<uint32_t>(dfa_.trans.size()));
    for (auto& row : dfa_.trans)
      for (int t : row) U16(t < 0 ? kDeadState : static_cast<uint32_t>(t));
    for (int a : dfa_.accept) I32(a);
    U32(static_cast<uint32_t>(outClasses_.size()));
    for (auto& c : outClasses_) {
      I32(c.type);
      U32(c.flags);
    }
    U32(static_cast<uint32_t>(slots_.size()));
    U32(maxKeyword_);
    for (auto& s : slots_) {
      // Unused slots are written too, with length 0 and no text, so that every spelling keeps the
      // position its hash gave it.
      U32(s.used ? static_cast<uint32_t>(s.text.size()) : 0);
      I32(s.type);
      for (char c : s.text) U8(static_cast<uint8_t>(c));
    }
    // Parser.
    U32(static_cast<uint32_t>(idType_.size()));
    for (int t : idType_) I32(t);
    U32(static_cast<uint32_t>(g_.rules.size()));
    for (size_t i = 0; i < g_.rules.size(); ++i) {
      U32(static_cast<uint32_t>(ruleAddr_[i]));
      I32(g_.rules[i].detail);
    }
    U32(static_cast<uint32_t>(decisions_.size()));
    for (auto& d : decisions_) {
      U32(static_cast<uint32_t>(d.entries.size()));
      for (auto& e : d.entries) {
        I32(e.tok);
        U32(e.hasPred ? 1 : 0);
        I32(e.pred);
        U32(static_cast<uint32_t>(e.target));
      }
    }
    U32(static_cast<uint32_t>(entry_));
    U32(static_cast<uint32_t>(code_.size()));
    for (int32_t w : code_) I32(w);
    // Taken after the last write, so it counts the whole blob including the header, and replaces
    // the zero in bytes 4 to 7.
    uint32_t size = static_cast<uint32_t>(out_.size());
    for (int i = 0; i < 4; ++i) out_[4 + i] = (size >> (8 * i)) & 0xFF;
    return out_;
  }
};

}  // namespace

// Only CompileError is caught. When one is thrown, its text becomes the message and warnings
// gathered so far are dropped with the Compiler; ok is set as the last step of a complete run.
GrammarCompileResult CompileGrammarText(const std::string& text, const std::string& name, const std::string& baseDir,
                                        const std::vector<std::string>& includeDirs) {
  GrammarCompileResult res;
  try {
    Reader r;
    r.includeDirs = includeDirs;
    Source s;
    s.text = text;
    s.name = name;
    // Adds the closing slash if it is missing. An empty directory stays empty, since a lone slash
    // would mean the root.
    s.dir = baseDir.empty() || baseDir.back() == '/' ? baseDir : baseDir + "/";
    r.ReadSource(std::move(s));
    Compiler c(r);
    // Run fills c.warnings and adds to the model, so it has to come before the copies below.
    res.blob = c.Run();
    res.messages = c.warnings;
    res.constants = r.constOrder;
    res.ok = true;
  } catch (const CompileError& e) {
    res.messages = e.text + "\n";
  }
  return res;
}

GrammarCompileResult CompileGrammarFile(const std::string& path, const std::vector<std::string>& includeDirs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    GrammarCompileResult res;
    res.messages = path + ": cannot read the file\n";
    return res;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // For "a/b.grm" the directory is "a/". Without a slash find_last_of returns npos, and adding 1
  // wraps to 0, which gives an empty directory.
  return CompileGrammarText(ss.str(), path, path.substr(0, path.find_last_of('/') + 1), includeDirs);
}

}  // namespace omnilex
