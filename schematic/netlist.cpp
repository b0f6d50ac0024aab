/*
 * Turns a scheme tree into structural Verilog by numbering the bits of its nets and merging the
 * numbers of connected bits. Run lists the schemes and their elements, settles net widths, numbers
 * the bits, joins them across corpus borders, and prints last. The order matters: numbering needs
 * the widths, and names belong to merged bits, so a join after naming would leave two wires for
 * one net. Element bodies are built while instances are printed, and elements of equal shape share
 * one. Errors do not stop the text; they are returned beside it for the caller to judge.
 */
#include "schematic/netlist.h"

#include "schematic/library.h"
#include "schematic/nets.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace schematic {

namespace {

// clang-format off
bool Keyword(const std::string &s) {
  static const std::set<std::string> words = {
    "always", "and", "assign", "automatic", "begin", "buf", "bufif0", "bufif1", "case", "casex", "casez", "cell",
    "cmos", "config", "deassign", "default", "defparam", "design", "disable", "edge", "else", "end", "endcase",
    "endconfig", "endfunction", "endgenerate", "endmodule", "endprimitive", "endspecify", "endtable", "endtask",
    "event", "for", "force", "forever", "fork", "function", "generate", "genvar", "highz0", "highz1", "if", "ifnone",
    "incdir", "include", "initial", "inout", "input", "instance", "integer", "join", "large", "liblist", "library",
    "localparam", "macromodule", "medium", "module", "nand", "negedge", "nmos", "nor", "noshowcancelled", "not",
    "notif0", "notif1", "or", "output", "parameter", "pmos", "posedge", "primitive", "pull0", "pull1", "pulldown",
    "pullup", "pulsestyle_ondetect", "pulsestyle_onevent", "rcmos", "real", "realtime", "reg", "release", "repeat",
    "rnmos", "rpmos", "rtran", "rtranif0", "rtranif1", "scalared", "showcancelled", "signed", "small", "specify",
    "specparam", "strong0", "strong1", "supply0", "supply1", "table", "task", "time", "tran", "tranif0", "tranif1",
    "tri", "tri0", "tri1", "triand", "trior", "trireg", "unsigned", "use", "uwire", "vectored", "wait", "wand",
    "weak0", "weak1", "while", "wire", "wor", "xnor", "xor"};
  // clang-format on
  return words.count(s) != 0;
}

// A name usable as it is: letters, digits and "_", not starting with a digit, not a keyword.
bool Plain(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9') || Keyword(s)) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_')) return false;
  return true;
}

// An identifier made only of letters, digits and "_" (ports of element modules).
std::string PlainName(const std::string& s) {
  // Different names can give one result, as "R/W" and "R_W" do, so Emit looks for clashes. The RAM
  // body relies on "R/W" becoming "R_W".
  std::string r;
  for (unsigned char c : s) r += std::isalnum(c) ? char(c) : '_';
  if (r.empty() || (r[0] >= '0' && r[0] <= '9') || Keyword(r)) r = "_" + r;
  return r;
}

// Types 1 and 5 complement the signal's value. Type 3 is not among them: it changes the clock edge
// alone, which Edge decides.
bool IsInverted(const CSchContact& c) { return c.signalType == 1 || c.signalType == 5; }

// One space of net names: the same name in two schemes means two nets until JoinLevels connects
// them through contacts.
struct CScheme {
  std::string path;  // names of the corpora above, "/" between them; empty for the top scheme
  CSchCorpus* owner;
  std::map<std::string, int> width;  // of every net name used
  std::map<std::string, int> base;   // first bit id of every net name
};

// The scheme is held by index, because schemes_ still grows, and may move its items, while Collect
// adds instances.
struct CInstance {
  CSchCorpus* element;
  int scheme;
};

class CWriter {
 public:
  // The walk needs mutable pointers into the document, but the writer assigns nothing there.
  explicit CWriter(const CSchDocument& doc) : doc_(const_cast<CSchDocument&>(doc)) {}

  CNetlist Run() {
    Collect(&doc_.Top(), "");
    for (size_t s = 0; s < schemes_.size(); s++) InferWidths(schemes_[s]);
    for (auto& s : schemes_)
      for (auto& [name, w] : s.width) {
        // A net's bits get consecutive numbers. With CLK one bit wide and D eight, the map's order
        // gives CLK the number 0 and D the numbers 1 to 8, so bit 3 of D is 4. Schemes are
        // numbered in Collect's order, which Join relies on when it prefers the lower number.
        s.base[name] = int(parent_.size());
        for (int i = 0; i < w; i++) {
          parent_.push_back(int(parent_.size()));
          origin_.push_back({&s, name, i});
        }
      }
    JoinLevels();
    Emit();
    return std::move(out_);
  }

 private:
  // Where a bit number came from. The pointer into schemes_ holds because no scheme is added once
  // numbering has begun.
  struct COrigin {
    CScheme* scheme;
    std::string name;
    int bit;
  };

  // Walks depth first and stores a scheme before those nested in it, so the top scheme has index
  // 0. Elements become instances and are not entered, even though they are corpora too. The index
  // is used after the recursion because a reference into schemes_ could be left dangling by the
  // nested calls.
  void Collect(CSchCorpus* owner, const std::string& path) {
    int index = int(schemes_.size());
    schemes_.push_back({path, owner, {}, {}});
    for (auto& c : owner->scheme->corpora) {
      if (c->IsElement())
        instances_.push_back({c.get(), index});
      else
        Collect(c.get(), (path.empty() ? "" : path + "/") + c->name);
    }
  }

  // The contacts whose net texts name nets of scheme s: its ports' inner sides and the outer sides of
  // the contacts of the corpora placed in it.
  template <class F>
  void ForContacts(const CScheme& s, F f) {
    for (auto& k : s.owner->scheme->contacts) f(*k);
    for (auto& c : s.owner->scheme->corpora)
      for (auto& k : c->contacts) f(*k);
  }

  // Parses a contact's net text once and keeps the result by the contact's address, so an error in
  // the text gives one warning however many passes ask for it. References returned earlier stay
  // valid, since a map does not move its entries when it grows.
  const CNetText& Parsed(const CSchContact& c) {
    auto it = parsed_.find(&c);
    if (it != parsed_.end()) return it->second;
    CNetText t = ParseNetText(c.net);
    if (!t.error.empty()) out_.warnings.push_back("contact \"" + c.name + "\": " + t.error);
    return parsed_.emplace(&c, std::move(t)).first->second;
  }

  // A net's width is the widest of: a contact that carries it alone, the highest bit selected from it,
  // and what is left of a list's contact for the only part whose width is not known otherwise.
  void InferWidths(CScheme& s) {
    // A width of -1 means not known yet. This pass settles what one contact tells by itself: "D"
    // alone on an 8-bit contact makes D at least 8 wide, and "D[3]" makes it at least 4. A whole
    // name inside a list stays open for the loop below.
    std::map<std::string, int> w;
    ForContacts(s, [&](const CSchContact& c) {
      const CNetText& t = Parsed(c);
      for (auto& p : t.parts) {
        int need = 0;
        for (int b : p.bits) need = std::max(need, b + 1);
        if (p.whole() && t.parts.size() == 1) need = c.width;
        auto [it, fresh] = w.emplace(p.name, -1);
        if (need > 0 || !p.whole()) it->second = std::max(it->second, need);
        (void)fresh;
      }
    });
    // Solving one list can leave another with a single open name, so the contacts are gone through
    // until nothing changes. On a 16-bit contact, "A,B[3-0]" has 4 known bits and gives A the
    // other 12. The loop ends because a step turns one unknown width into a known one and never
    // back.
    for (bool changed = true; changed;) {
      changed = false;
      ForContacts(s, [&](const CSchContact& c) {
        const CNetText& t = Parsed(c);
        int known = 0, unknown = 0;
        const CNetPart* open = nullptr;
        for (auto& p : t.parts) {
          if (!p.whole())
            known += int(p.bits.size());
          else if (w[p.name] >= 0)
            known += w[p.name];
          else
            unknown++, open = &p;
        }
        if (unknown == 1 && c.width - known > 0) {
          w[open->name] = c.width - known;
          changed = true;
        }
      });
    }
    // A net whose width could not be worked out becomes one bit wide.
    for (auto& [name, width] : w) s.width[name] = width < 0 ? 1 : width;
  }

  // Returns the number that stands for the whole merged net. The steps on the way are shortened as
  // it goes, which changes no result but keeps later searches quick.
  int Find(int x) {
    while (parent_[size_t(x)] != x) x = parent_[size_t(x)] = parent_[size_t(parent_[size_t(x)])];
    return x;
  }
  void Join(int a, int b) {
    a = Find(a), b = Find(b);
    if (a != b) parent_[size_t(std::max(a, b))] = std::min(a, b);  // the earlier bit (upper scheme) names the net
  }

  // The bit ids of a contact, least significant first, -1 where the contact reaches no net.
  std::vector<int> Bits(CScheme& s, const CSchContact& c) {
    // A net text lists its parts from the most significant down, while the result counts from bit
    // 0 up, so the bits are gathered in text order and turned round below. Thus "A[1],B[0]" on a
    // 2-bit contact gives bit 0 of B first, then bit 1 of A.
    std::vector<int> msbFirst;
    for (auto& p : Parsed(c).parts) {
      auto bi = s.base.find(p.name);
      if (bi == s.base.end()) continue;
      int base = bi->second, width = s.width[p.name];
      if (p.whole())
        for (int b = width - 1; b >= 0; b--) msbFirst.push_back(base + b);
      else
        for (int b : p.bits) msbFirst.push_back(base + b);
    }
    std::vector<int> r(size_t(std::max(c.width, 0)), -1);
    // Both lists are matched at their low end. A text with too many bits loses its highest ones,
    // and a contact with too many keeps -1 at the top.
    for (size_t i = 0; i < r.size() && i < msbFirst.size(); i++) r[i] = msbFirst[msbFirst.size() - 1 - i];
    return r;
  }

  CSchContact* InnerContact(CSchCorpus* c, const std::string& name) {
    for (auto& k : c->scheme->contacts)
      if (k->name == name) return k.get();
    return nullptr;
  }

  // A corpus contact meets the contact of the same name inside the corpus's scheme.
  void JoinLevels() {
    // Starts at 1 because the top scheme lies in no other; its contacts become the module's ports
    // in Emit.
    for (size_t i = 1; i < schemes_.size(); i++) {
      CScheme& inner = schemes_[i];
      CScheme* outer = nullptr;
      for (auto& s : schemes_)
        for (auto& c : s.owner->scheme->corpora)
          if (c.get() == inner.owner) outer = &s;
      if (!outer) continue;
      for (auto& k : inner.owner->contacts) {
        CSchContact* in = InnerContact(inner.owner, k->name);
        if (!in) {
          out_.warnings.push_back("contact \"" + k->name + "\" of \"" + inner.path + "\" has no inner side");
          continue;
        }
        std::vector<int> a = Bits(*outer, *k), b = Bits(inner, *in);
        // Bit 0 meets bit 0. When the two sides differ in width, the upper bits of the wider one
        // stay unjoined.
        for (size_t j = 0; j < a.size() && j < b.size(); j++)
          if (a[j] >= 0 && b[j] >= 0) Join(a[j], b[j]);
      }
    }
  }

  // The name a net bit has in the highest scheme that has it.
  std::string RawName(int root) {
    // The root is the lowest number of its net, so its origin is the scheme that was collected
    // first. Bit 3 of an 8-bit net D in the corpus U1 gives "U1/D[3]"; a one-bit net gets no
    // index.
    const COrigin& o = origin_[size_t(root)];
    std::string base = (o.scheme->path.empty() ? "" : o.scheme->path + "/") + o.name;
    if (o.scheme->width[o.name] > 1) base += "[" + std::to_string(o.bit) + "]";
    return base;
  }

  // A new wire named `base`, or `base#2`, `base#3` ... when that is taken.
  std::string FreshWire(const std::string& base) {
    std::string name = base;
    for (int n = 2; used_.count(name); n++) name = base + "#" + std::to_string(n);
    used_.insert(name);
    // The unescaped name is stored, and the declaration escapes it again in the same way, so
    // declaration and uses agree.
    wires_.push_back(name);
    return VerilogName(name);
  }

  // Takes a root from Find, not just any bit number: the name is remembered by root, and another
  // number of the same net would get a second wire.
  std::string NetName(int root) {
    auto it = names_.find(root);
    if (it != names_.end()) return it->second;
    return names_[root] = FreshWire(RawName(root));
  }

  // Makes a separate wire for one loose bit. Sharing a single wire would connect pins that have
  // nothing to do with each other.
  std::string Unconnected() {
    std::string name;
    do name = "nc$" + std::to_string(++unconnected_);
    while (used_.count(name));
    used_.insert(name);
    wires_.push_back(name);
    return VerilogName(name);
  }

  // The expression of one bit: a port bit where the net reaches a port of the top corpus.
  std::string BitExpr(int id) {
    int root = Find(id);
    auto p = portBit_.find(root);
    return p != portBit_.end() ? p->second : NetName(root);
  }

  // One contact of an element as its module sees it. ElementModule and the instance's connection
  // list both read these, so the ports must be settled before either is written.
  struct CPin {
    const CSchContact* contact;
    std::string port;
    int direction, width;
    // A tri-state output given as two ports: the bits it drives high and the bits it drives low.
    std::string high, low;
    bool Split() const { return !high.empty(); }
  };

  std::string ElementModule(const CSchCorpus& e, const std::vector<CPin>& pins);

  void Emit() {
    CScheme& top = schemes_[0];
    CSchCorpus& corpus = doc_.Top();
    out_.topModule = PlainName(corpus.name.empty() ? "scheme" : corpus.name);
    std::ostringstream body, head;
    std::set<std::string> portNames;
    std::vector<std::string> ports;
    std::vector<std::pair<std::string, std::vector<int>>> outputs;  // output ports and their bits
    // Ports first: their bits name the nets they reach.
    for (auto& k : corpus.contacts) used_.insert(k->name);  // no wire takes the name of a port
    for (auto& k : corpus.contacts) {
      // A contact of no bits, or one repeating an earlier port's name, gets no port.
      if (k->width <= 0 || portNames.count(k->name)) continue;
      portNames.insert(k->name);
      std::string name = VerilogName(k->name);
      const char* dir = k->direction == 1 ? "output" : k->direction == 2 ? "inout" : "input";
      ports.push_back(std::string(dir) + " [" + std::to_string(k->width - 1) + ":0] " + name);
      CSchContact* in = InnerContact(&corpus, k->name);
      // A port without an inner side reaches no net; for an output port this becomes an error for
      // each of its bits further down.
      std::vector<int> bits = in ? Bits(top, *in) : std::vector<int>(size_t(k->width), -1);
      // An output port does not lend its name to the net. The net keeps its own wire or input
      // port, and the assignments near the end copy it out, so one net can feed several output
      // ports. The port counts as a reader, which demands a driver.
      if (k->direction == 1) {
        outputs.push_back({name, bits});
        for (size_t i = 0; i < bits.size(); i++)
          if (bits[i] >= 0) reads_.insert(Find(bits[i]));
        continue;
      }
      for (size_t i = 0; i < bits.size(); i++) {
        if (bits[i] < 0) continue;
        int root = Find(bits[i]);
        // Inputs and bidirectional ports count as drivers, because their value may come from
        // outside.
        drives_.insert(root);
        std::string expr = name + "[" + std::to_string(i) + "]";
        // The first port bit to reach a net becomes its expression; a later one is reported and
        // does not replace it.
        if (!portBit_.emplace(root, expr).second)
          out_.warnings.push_back("ports \"" + k->name + "\" and " + portBit_[root] + " are joined");
      }
    }
    // Element instances.
    int number = 0;
    for (auto& inst : instances_) {
      CScheme& s = schemes_[size_t(inst.scheme)];
      std::vector<CPin> pins;
      std::set<std::string> seen;
      for (auto& k : inst.element->contacts) {
        if (k->width <= 0) continue;  // a contact of no bits carries nothing; the element reads its default instead
        std::string port = PlainName(k->name);
        // The check compares converted names, since those are what the module declares. A second
        // contact with the same port is left out of both the module and the instance.
        if (!seen.insert(port).second) {
          out_.warnings.push_back("element \"" + inst.element->libraryPath + "\" has two contacts \"" + k->name + "\"");
          continue;
        }
        pins.push_back({k.get(), port, k->direction, k->width, {}, {}});
      }
      // A buffer's output does not drive its net itself: the nets that buffers drive get one driver
      // each, below, so that several buffers on one bus are one driver to every tool that reads the netlist.
      const CSchElement* def = FindElement(inst.element->project.c_str(), inst.element->libraryPath.c_str());
      if (def && def->kind == EElementKind::Buffer)
        for (CPin& p : pins) {
          if (p.contact->name != "Y") continue;
          // Lengthens a name until no contact of this element uses it: with a contact "Y_1"
          // present, the high port becomes "Y_1_".
          auto unique = [&](std::string name) {
            while (seen.count(name)) name += "_";
            seen.insert(name);
            return name;
          };
          p.high = unique(p.port + "_1");
          p.low = unique(p.port + "_0");
        }
      std::string module = ElementModule(*inst.element, pins);
      std::ostringstream conn;
      for (size_t p = 0; p < pins.size(); p++) {
        std::vector<int> bits = Bits(s, *pins[p].contact);
        if (pins[p].Split()) {
          std::string highs, lows;
          // A Verilog concatenation has its most significant bit on the left, so the bits are
          // listed from the highest index down.
          for (size_t i = bits.size(); i-- > 0;) {
            std::string high, low;
            if (bits[i] >= 0) {
              int root = Find(bits[i]);
              drives_.insert(root);
              std::string net = RawName(root);
              // Each buffer gets its own pair of wires on the net. FreshWire tells them apart: the
              // second buffer on D gets "D$drives1#2" and "D$drives0#2".
              high = FreshWire(net + "$drives1");
              low = FreshWire(net + "$drives0");
              tristate_[root].push_back({high, low});
            } else {
              high = Unconnected(), low = Unconnected();
            }
            highs += (highs.empty() ? "" : ", ") + high;
            lows += (lows.empty() ? "" : ", ") + low;
          }
          conn << (p ? ",\n    ." : "\n    .") << pins[p].high << "({" << highs << "}),\n    ." << pins[p].low << "({"
               << lows << "})";
          continue;
        }
        std::string list;
        for (size_t i = bits.size(); i-- > 0;) {
          std::string bit;
          if (bits[i] >= 0) {
            int root = Find(bits[i]);
            (pins[p].direction == 0 ? reads_ : drives_).insert(root);
            bit = BitExpr(bits[i]);
          } else {
            // A loose input leaves the element without a value and is an error, whereas a loose
            // output merely goes unused. Both still get a wire, so the connection list keeps the
            // full width of the port.
            if (pins[p].direction == 0) {
              out_.errors.push_back("input " + pins[p].contact->name + "[" + std::to_string(i) + "] of element \"" +
                                    inst.element->libraryPath + "\" in " +
                                    (s.path.empty() ? std::string("the top scheme") : s.path) + " reaches no net");
            }
            bit = Unconnected();
          }
          list += (list.empty() ? "" : ", ") + bit;
        }
        conn << (p ? ",\n    ." : "\n    .") << pins[p].port << "({" << list << "})";
      }
      // The running number keeps instance names apart even when two elements carry the same name;
      // the label after it tells a reader where the element stands in the scheme.
      std::string label = (s.path.empty() ? "" : s.path + "/") + inst.element->name;
      body << "  // " << inst.element->libraryPath << " in " << (s.path.empty() ? "the top scheme" : s.path) << "\n";
      body << "  " << module << " " << VerilogName("e" + std::to_string(++number) + "$" + label) << " (" << conn.str()
           << ");\n";
    }
    // A net that buffers drive: floating while none drives it, the value they drive, unknown when one
    // drives a 1 and another a 0 (as strong drivers on one wire resolve).
    if (!tristate_.empty()) body << "  // Nets driven by tri-state buffers\n";
    // The drivers are known in full only after the last instance, so the nets are resolved here.
    for (auto& [root, drivers] : tristate_) {
      std::string high, low;
      for (auto& [h, l] : drivers) {
        high += (high.empty() ? "" : ", ") + h;
        low += (low.empty() ? "" : ", ") + l;
      }
      // With two buffers the wires are first reduced by OR. If one drives 1 and the other is off,
      // high is 1 and low is 0, giving 1. If one drives 1 and the other 0, both are 1, giving x.
      // If both are off, both are 0, giving z.
      if (drivers.size() > 1) high = "|{" + high + "}", low = "|{" + low + "}";
      body << "  assign " << BitExpr(root) << " = (" << high << " | " << low << ") ? ((" << high << " & " << low
           << ") ? 1'bx : " << high << ") : 1'bz;\n";
    }
    for (auto& [name, bits] : outputs)
      for (size_t i = 0; i < bits.size(); i++) {
        if (bits[i] < 0) {
          out_.errors.push_back("output port " + name + "[" + std::to_string(i) + "] is joined to nothing");
          continue;
        }
        // Naming the bit here may create its wire, in case no element has touched the net.
        body << "  assign " << name << "[" << i << "] = " << BitExpr(bits[i]) << ";\n";
      }
    // A net that is read but driven by nothing stays undriven: the scheme gives it no value.
    for (int root : reads_)
      if (!drives_.count(root)) out_.errors.push_back("net " + BitExpr(root) + " has no driver");
    // The head is composed after the body because the wire list is complete only now: output
    // assignments and the error texts above can still add names to wires_.
    head << "// Structural netlist of the scheme \"" << corpus.name << "\".\n";
    head << "module " << out_.topModule << " (";
    for (size_t i = 0; i < ports.size(); i++) head << (i ? ",\n    " : "\n    ") << ports[i];
    head << ");\n";
    for (auto& w : wires_) head << "  wire " << VerilogName(w) << ";\n";
    out_.text = head.str() + body.str() + "endmodule\n" + modules_.str();
  }

  CSchDocument& doc_;
  std::vector<CScheme> schemes_;
  std::vector<CInstance> instances_;
  // The merged sets of bits, indexed by bit number. An entry that holds its own index is a root,
  // and links lead to lower numbers. origin_ runs in parallel and has one item for each number.
  std::vector<int> parent_;
  std::vector<COrigin> origin_;
  std::map<const CSchContact*, CNetText> parsed_;
  // Both are keyed by root, so they may be filled only when JoinLevels has finished. portBit_ is
  // asked first, and a net found there needs no wire.
  std::map<int, std::string> names_, portBit_;
  // Names already taken, unescaped: ports, net wires and wires for loose bits all draw on this one
  // set.
  std::set<std::string> used_;
  std::vector<std::string> wires_;
  // Roots of the nets that something reads and that something drives; a net in the first set but
  // not in the second is an error.
  std::set<int> reads_, drives_;
  std::map<int, std::vector<std::pair<std::string, std::string>>> tristate_;  // net bit -> its buffers' (high, low)
  int unconnected_ = 0;
  std::map<std::string, std::string> signatures_;  // element signature -> module name
  std::map<std::string, int> moduleCount_;
  std::ostringstream modules_;
  CNetlist out_;
};

// ---- element modules ----

struct CBody {
  // The contacts are kept under their original names, such as "R/W", and PlainName is applied when
  // text is written. Looking one up by its port name would miss it.
  std::map<std::string, const CSchContact*> pin;
  std::map<std::string, int> width;
  std::ostringstream text;

  bool Has(const std::string& p) const { return pin.count(p) != 0; }
  // The fallback serves contacts that the placed element does not have, because one may be removed
  // or have no bits.
  int Width(const std::string& p, int fallback) const {
    auto it = width.find(p);
    return it == width.end() ? fallback : it->second;
  }
  // The value an input gives the element: the contact (complemented when inverted), or `absent`.
  std::string In(const std::string& p, const std::string& absent) const {
    auto it = pin.find(p);
    if (it == pin.end()) return absent;
    // In braces the complement keeps the input's own width inside a wider sum.
    return IsInverted(*it->second) ? "{~" + PlainName(p) + "}" : PlainName(p);
  }
  // An input of a gate `w` bits wide: a one-bit input is the same for every bit of the gate (a sign
  // line that flips a whole bus).
  std::string Wide(const std::string& p, const std::string& absent, int w) const {
    std::string v = In(p, absent);
    // For a gate 8 bits wide, a one-bit A becomes "{8{A}}", so an XOR with it flips all eight bits
    // or none. Without the repetition Verilog would fill the upper bits with zeros and change bit
    // 0 alone.
    if (w > 1 && Has(p) && Width(p, 1) == 1) return "{" + std::to_string(w) + "{" + v + "}}";
    return v;
  }
  void Out(const std::string& p, const std::string& expr) {
    auto it = pin.find(p);
    // An output the element lacks is skipped, so the cases below need not test for each of theirs.
    if (it == pin.end()) return;
    // The parentheses make the complement cover the whole expression and not just its first
    // operand.
    text << "  assign " << PlainName(p) << " = " << (IsInverted(*it->second) ? "~(" + expr + ")" : expr) << ";\n";
  }
  // The event of a clock or reset input: the rising edge, the falling one for types 1 and 3.
  std::string Edge(const std::string& p) const {
    // The contact must exist, or the lookup throws; callers test with Has first. Type 5 counts as
    // falling here and is also inverted in value.
    const CSchContact* c = pin.at(p);
    bool falling = c->signalType == 1 || c->signalType == 3 || c->signalType == 5;
    return std::string(falling ? "negedge " : "posedge ") + PlainName(p) + "[0]";
  }
  std::string Active(const std::string& p) const {
    const CSchContact* c = pin.at(p);
    return std::string(IsInverted(*c) ? "!" : "") + PlainName(p) + "[0]";
  }
  // A register of `w` bits loaded on `clock`, cleared while `reset` is active (when present).
  void Register(const std::string& reg, int w, const std::string& clock, const std::string& next, bool powerOnClear) {
    // Without a clock the register never changes and holds 0; with the power-on clear it starts at 0.
    bool clocked = Has(clock);
    text << "  reg [" << w - 1 << ":0] " << reg << (powerOnClear || !clocked ? " = " + std::to_string(w) + "'d0" : "")
         << ";\n";
    if (!clocked) return;
    // The reset acts at once, without waiting for a clock. Its edge follows IsInverted and not
    // Edge, so that it agrees with the level Active tests: a reset of type 3 still works on a high
    // level.
    if (Has("R"))
      text << "  always @(" << Edge(clock) << " or " << (IsInverted(*pin.at("R")) ? "negedge R[0]" : "posedge R[0]")
           << ")\n    if(" << Active("R") << ") " << reg << " <= " << w << "'d0;\n    else " << reg << " <= " << next
           << ";\n";
    else
      text << "  always @(" << Edge(clock) << ")\n    " << reg << " <= " << next << ";\n";
  }
};

// Builds a constant as wide as the port, for example "{8{1'b1}}". The width must be at least 1,
// which holds for contacts kept by Emit and for the fallbacks used below.
std::string Ones(int w) { return "{" + std::to_string(w) + "{1'b1}}"; }
std::string Zeros(int w) { return "{" + std::to_string(w) + "{1'b0}}"; }

std::string CWriter::ElementModule(const CSchCorpus& e, const std::vector<CPin>& pins) {
  const CSchElement* def = FindElement(e.project.c_str(), e.libraryPath.c_str());
  std::ostringstream sig;
  // The signature takes in what shapes the body: the pins with their widths, directions, signal
  // types and split ports, and the power-on clear. Two elements with equal signatures share one
  // module; something new that affects the body must be added here too, or different elements
  // would get the same one.
  sig << e.libraryPath;
  for (auto& p : pins)
    sig << '|' << p.port << ':' << p.direction << ':' << p.width << ':' << p.contact->signalType << ':' << p.high << ':'
        << p.low;
  // Property 1 with the value 1 makes the registers start at zero; without it a clocked register
  // has no starting value.
  auto prop = e.properties.find(1);
  bool powerOnClear = prop != e.properties.end() && prop->second == 1;
  sig << "|p" << powerOnClear;
  auto known = signatures_.find(sig.str());
  if (known != signatures_.end()) return known->second;
  std::string shortName = def ? PlainName(ElementShortName(def->path)) : "UNKNOWN";
  // Variants are counted for each short name: the first AND2 is "AND2_1", one with other widths
  // "AND2_2". The element "0" gives "_0_1", since a module name may not begin with a digit.
  std::string name = shortName + "_" + std::to_string(++moduleCount_[shortName]);
  signatures_[sig.str()] = name;

  CBody b;
  for (auto& p : pins) {
    b.pin[p.contact->name] = p.contact;
    b.width[p.contact->name] = p.width;
  }
  auto outWidth = [&](const char* p, int fallback) { return b.Width(p, fallback); };
  EElementKind kind = def ? def->kind : EElementKind::Zero;
  switch (kind) {
    case EElementKind::Zero: b.Out("O1", Zeros(outWidth("O1", 1))); break;
    case EElementKind::One: b.Out("O1", Ones(outWidth("O1", 1))); break;
    case EElementKind::Buffer: {
      // While enabled, each bit drives its value high or low; the netlist joins the buffers of one net.
      const CPin* y = nullptr;
      for (auto& p : pins)
        if (p.Split()) y = &p;
      // Without a Y contact there is nothing to drive, and the module stays empty.
      if (!y) break;
      const bool invertY = IsInverted(*y->contact);
      const std::string enable = b.In("OE", "1'b1");
      for (int i = 0; i < y->width; i++) {
        // These values drive a 0, and they stay for bits that X does not reach: with X 4 wide and
        // Y 8, the upper four bits of Y are 0, or 1 when Y is inverted.
        std::string one = "1'b0", zero = "1'b1";
        if (b.Has("X") && i < b.Width("X", 0)) {
          std::string x = "X[" + std::to_string(i) + "]";
          // Two inversions cancel out, so the value is complemented when exactly one of X and Y is
          // inverted.
          bool inverted = IsInverted(*b.pin.at("X")) != invertY;
          one = inverted ? "~" + x : x;
          zero = inverted ? x : "~" + x;
        } else if (invertY) {
          std::swap(one, zero);
        }
        std::string bit = "[" + std::to_string(i) + "]";
        // Disabled, both outputs are 0 and the bit floats. Enabled, with X at 1 and no inversion,
        // high is 1 and low is 0.
        b.text << "  assign " << y->high << bit << " = " << enable << " & " << one << ";\n";
        b.text << "  assign " << y->low << bit << " = " << enable << " & " << zero << ";\n";
      }
      break;
    }
    case EElementKind::And: {
      int w = outWidth("O", 1);
      // A missing input reads as all ones, which leaves the other input unchanged through the AND.
      // The OR and XOR below use zeros for the same reason.
      b.Out("O", b.Wide("A", Ones(w), w) + " & " + b.Wide("B", Ones(w), w));
      break;
    }
    case EElementKind::Or:
    case EElementKind::Xor: {
      int w = outWidth("O", 1);
      const char* op = kind == EElementKind::Or ? " | " : " ^ ";
      b.Out("O", b.Wide("A", Zeros(w), w) + op + b.Wide("B", Zeros(w), w));
      break;
    }
    case EElementKind::OrReduce: b.Out("O", "|" + b.In("A", "1'b0")); break;
    case EElementKind::XorReduce: b.Out("O", "^" + b.In("A", "1'b0")); break;
    case EElementKind::Compare: {
      // A missing operand compares as 0. The ports are unsigned, so 200 is greater than 100 and
      // not a negative number.
      std::string a = b.In("A1", "1'b0"), c = b.In("B1", "1'b0");
      b.Out("E", a + " == " + c);
      b.Out("B", a + " < " + c);
      b.Out("G", a + " > " + c);
      break;
    }
    case EElementKind::Divide: {
      std::string n = b.In("N", "1'b0"), d = b.In("D", "1'b0");
      // Verilog gives unknown bits for a division by zero, so that case is chosen first: Q is all
      // ones, R is the dividend and E is 1. Otherwise 7 by 2 gives Q 3, R 1 and E 0.
      b.Out("Q", "(" + d + " == 0) ? " + Ones(outWidth("Q", 1)) + " : " + n + " / " + d);
      b.Out("R", "(" + d + " == 0) ? " + n + " : " + n + " % " + d);
      b.Out("E", d + " == 0");
      break;
    }
    // The operands are widened to the output before multiplying, so 8 by 8 bits keeps all 16 bits
    // of the product.
    case EElementKind::Multiply: b.Out("Out1", b.In("In1", "1'b0") + " * " + b.In("In2", "1'b0")); break;
    case EElementKind::Sum: {
      // The sum has one bit more than S, to hold the carry: 200 + 100 in 8 bits is 300, so S is 44
      // and P is 1. Without S the wider operand sets the width, so that P still marks its
      // overflow.
      int w = b.Has("S") ? b.Width("S", 1) : std::max({b.Width("A", 1), b.Width("B", 1), 1});
      b.text << "  wire [" << w << ":0] sum = " << b.In("A", "1'b0") << " + " << b.In("B", "1'b0") << " + "
             << b.In("C0", "1'b0") << ";\n";
      b.Out("S", "sum[" + std::to_string(w - 1) + ":0]");
      b.Out("P", "sum[" + std::to_string(w) + "]");
      break;
    }
    case EElementKind::Counter: {
      int w = outWidth("Q", 8);
      std::string ws = std::to_string(w);
      // Three inputs clock the counter, but a register should be written from one block, so each
      // clock has its own: "up" counts pulses on P, "down" those on M, and "base" takes loads on
      // C. Their combination is the count, wrapping at the width.
      b.Register("up", w, "P", "up + " + ws + "'d1", powerOnClear);
      b.Register("down", w, "M", "down + " + ws + "'d1", powerOnClear);
      // The load subtracts what has been counted so far, so that the count becomes D. With up 5,
      // down 2 and D 100, base becomes 97, and 97 + 5 - 2 is 100. Without L the base keeps its
      // value.
      std::string load =
          b.Has("L") ? b.In("L", "1'b0") + " ? " + b.In("D", Zeros(w)) + " - (up - down) : base" : "base";
      b.Register("base", w, "C", load, powerOnClear);
      b.text << "  wire [" << w - 1 << ":0] count = base + up - down;\n";
      b.Out("Q", "count");
      // O is 1 while all bits of the count are ones, that is 255 for 8 bits.
      b.Out("O", "&count");
      break;
    }
    case EElementKind::Ram: {
      // At most 16 address bits set the size, which bounds the memory at 65536 cells; 8 bits give
      // cells 0 to 255, and no address leaves the single cell 0. A cell is as wide as the wider of
      // the two data contacts.
      int wa = std::min(b.Width("A", 0), 16), wd = std::max(b.Width("DI", 1), b.Width("DO", 1));
      std::string addr = wa > 0 ? b.In("A", "1'b0") : "0";
      b.text << "  reg [" << wd - 1 << ":0] cells [0:" << ((1 << wa) - 1) << "];\n";
      // Writing happens on an edge: that of WR if the element has one, otherwise the falling edge
      // of R/W. Without either contact the memory is never written.
      if (b.Has("WR"))
        b.text << "  always @(" << b.Edge("WR") << ")\n    if(" << b.In("CS", "1'b1") << ") cells[" << addr
               << "] <= " << b.In("DI", "1'b0") << ";\n";
      else if (b.Has("R/W"))
        b.text << "  always @(negedge R_W[0])\n    if(" << b.In("CS", "1'b1") << ") cells[" << addr
               << "] <= " << b.In("DI", "1'b0") << ";\n";
      // Reading needs no clock. DO is zero while CS or RD is inactive, and a missing one of them
      // counts as active.
      b.Out("DO", "(" + b.In("CS", "1'b1") + " & " + b.In("RD", "1'b1") + ") ? cells[" + addr +
                      "] : " + Zeros(b.Width("DO", 1)));
      break;
    }
    case EElementKind::Register:
    case EElementKind::FlipFlop: {
      int w = outWidth("Q", 1);
      // Without D the register loads zeros on its clock. Both kinds share this body, since the
      // width of Q alone tells one bit from a word.
      b.Register("state", w, "C", b.Has("D") ? b.In("D", "1'b0") : Zeros(w), powerOnClear);
      b.Out("Q", "state");
      break;
    }
    case EElementKind::Decoder: {
      int w = outWidth("Y", 1);
      b.text << "  wire [" << w - 1 << ":0] one = " << w << "'d1;\n";
      // With Y 8 bits wide, A = 5 sets bit 5 alone; an address beyond the last bit shifts the one
      // out and leaves all zeros.
      b.Out("Y", "one << " + b.In("A", "1'b0"));
      break;
    }
    case EElementKind::Multiplexer: {
      int w = outWidth("Y", 1);
      std::vector<std::pair<long, std::string>> inputs;  // X<number>
      for (auto& p : pins) {
        const std::string& n = p.contact->name;
        // Takes inputs named X and digits alone. The length limit leaves at most eight digits, so
        // the conversion below cannot overflow.
        if (p.direction == 0 && n.size() > 1 && n[0] == 'X' && n.size() < 10 &&
            n.find_first_not_of("0123456789", 1) == std::string::npos)
          inputs.push_back({std::stol(n.substr(1)), b.In(n, "1'b0")});
      }
      // Sorts by number and not by text, which would put X10 before X2.
      std::sort(inputs.begin(), inputs.end());
      // Built from the last input back, so the lowest number is tested first: two inputs give "(A
      // == 0) ? X0 : (A == 1) ? X1 : {8{1'b0}}". A selector value without an input gives zeros.
      std::string expr = Zeros(w), sel = b.In("A", "1'b0");
      for (size_t i = inputs.size(); i-- > 0;)
        expr = "(" + sel + " == " + std::to_string(inputs[i].first) + ") ? " + inputs[i].second + " : " + expr;
      b.Out("Y", expr);
      break;
    }
  }
  modules_ << "\n// " << (def ? def->path : e.libraryPath) << "\nmodule " << name << " (";
  // clang-format off
  for(size_t i = 0; i < pins.size(); i++) {
    // A one-bit port is declared "[0:0]" and not as a scalar, because the bodies select "[0]" from
    // clocks and resets.
    std::string range = " [" + std::to_string(pins[i].width - 1) + ":0] ";
    if (pins[i].Split())
      modules_ << (i ? ", " : "") << "output" << range << pins[i].high << ", output" << range << pins[i].low;
    else
      modules_ << (i ? ", " : "") << (pins[i].direction == 1 ? "output" : pins[i].direction == 2 ? "inout" : "input")
               << range << pins[i].port;
  }
  // clang-format on
  modules_ << ");\n" << b.text.str() << "endmodule\n";
  return name;
}

}  // namespace

std::string VerilogName(const std::string& name) {
  if (Plain(name)) return name;
  // An escaped identifier starts with a backslash and runs to the next white space, so nearly all
  // printable characters may stay as they are.
  std::string r = "\\";
  for (unsigned char c : name) {
    if (c > ' ' && c < 0x7F)
      r += char(c);
    else {
      // Blanks, control characters and bytes from 0x7F up would end or spoil the name, so they are
      // written in hex: "a b" becomes "\a%20b ".
      static const char hex[] = "0123456789abcdef";
      r += '%', r += hex[c >> 4], r += hex[c & 15];
    }
  }
  // The closing space belongs to the syntax; without it a following "[" or ")" would be read as
  // part of the name.
  return r + " ";
}

// Each call needs a new writer, since Run fills its members and moves the result out.
CNetlist WriteVerilog(const CSchDocument& doc) { return CWriter(doc).Run(); }

}  // namespace schematic
