/*
 * Plays the editor's side of the schematic interfaces for code under test. The designer hands out
 * the corpus it was given, and from there calls reach its scheme, contacts, parameters, texts and
 * nested corpora, which write to one shared log. CEditor owns all of these except the designer
 * until it is destroyed; corpora and schemes link to them by plain pointers, so removing or
 * clearing merely unlinks. Interface pointers go out with a counted reference, and the balance can
 * be checked at the end, while the editor still exists.
 */
#pragma once
// A schematic editor for the generator's tests: it keeps a small model of corpora, schemes and contacts,
// and logs every call it receives as one line of text, so that a test compares the whole conversation.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "schematic/editorapi.h"

namespace fake {

using namespace schematic;

class CEditor;

// Reference counting without freeing: the editor owns every object, and counts how many references
// the generator still holds.
template <class I>
class CObject : public I {
 public:
  explicit CObject(CEditor& e, std::string id) : ed(e), Id(std::move(id)) {}
  virtual ~CObject() = default;
  // Answers every request with a null pointer and E_NOINTERFACE, without a log line or a change to
  // the count.
  int32_t QueryInterface(const char*, void** out) override {
    *out = nullptr;
    return int32_t(0x80004002u);
  }
  // The count may pass below zero: one Release too many leaves Held at -1, which Leaks reports as
  // well, since it looks for anything but 0.
  uint32_t AddRef() override { return uint32_t(++Held); }
  uint32_t Release() override { return uint32_t(--Held); }
  // Counts the reference before the pointer goes out, so whoever receives it owes one Release. T
  // must be a type that this object's pointer converts to, in practice its interface I.
  template <class T>
  T* Hand() {
    ++Held;
    return this;
  }

  // A plain reference, so the editor must outlive the object; the designer, which the editor does
  // not own, depends on this too.
  CEditor& ed;
  std::string Id;
  int Held = 0;
};

// Keeps a null pointer apart from an empty string in the log: null is written bare, an empty
// string as two quotes. Quotes inside the text are not escaped.
inline std::string Q(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

class CContact;
class CCorpus;
class CScheme;

class CEditor {
 public:
  CEditor();
  void Log(const std::string& line) { Lines.push_back(line); }
  std::string Text() const {
    std::string t;
    for (const std::string& l : Lines) t += l + "\n";
    return t;
  }
  // References the generator did not give back.
  std::vector<std::string> Leaks() const;

  CCorpus* NewCorpus(const std::string& id);
  CContact* NewContact(const std::string& id);

  std::vector<std::string> Lines;
  std::set<std::string> Refused;  // element paths AddLibraryCorpus refuses
  // Maps an element path to its contact names, in the order AddLibraryCorpus creates them. A test
  // may add entries before the run.
  std::map<std::string, std::vector<std::string>> Library;
  // Instances made so far for each short element name; two paths that end in the same name share
  // one counter.
  std::map<std::string, int> Counts;
  std::string ThrowOn;  // a corpus operation that throws, to prove nothing leaves the generator
  // The lists hold base pointers because the concrete classes are still incomplete here; the
  // virtual destructor of CObject makes the deletion correct. Growth of a vector moves the
  // unique_ptr, not the object, so plain pointers and handles stay valid.
  std::vector<std::unique_ptr<CObject<IContact>>> contacts;
  std::vector<std::unique_ptr<CObject<ICorpus>>> corpora;
  std::vector<std::unique_ptr<CObject<IScheme>>> schemes;
  std::vector<std::unique_ptr<CObject<ICorpusText>>> texts;
  std::vector<std::unique_ptr<CObject<ICorpusParameter>>> parameters;
};

class CContact final : public CObject<IContact> {
 public:
  using CObject::CObject;
  void SetName(const char* t) override {
    ed.Log(Id + ".SetName(" + Q(t) + ")");
    // Kept besides being logged, because FindContact compares against it; a new contact has an
    // empty name until this call.
    Name = t;
  }
  void SetCaption(const char* t) override { ed.Log(Id + ".SetCaption(" + Q(t) + ")"); }
  void SetNet(const char* t) override {
    ed.Log(Id + ".SetNet(" + Q(t) + ")");
    Net = t;
  }
  void SetSignalType(int v) override { ed.Log(Id + ".SetSignalType(" + std::to_string(v) + ")"); }
  void SetDirection(int v) override { ed.Log(Id + ".SetDirection(" + std::to_string(v) + ")"); }
  void SetDriveMode(int v) override { ed.Log(Id + ".SetDriveMode(" + std::to_string(v) + ")"); }
  void SetPosition(int x, int y) override {
    ed.Log(Id + ".SetPosition(" + std::to_string(x) + "," + std::to_string(y) + ")");
  }
  void SetOrientation(int v) override { ed.Log(Id + ".SetOrientation(" + std::to_string(v) + ")"); }
  void SetShape(int v) override { ed.Log(Id + ".SetShape(" + std::to_string(v) + ")"); }
  int GetWidth() override {
    ed.Log(Id + ".GetWidth()");
    return Width;
  }
  void SetWidth(int v) override {
    ed.Log(Id + ".SetWidth(" + std::to_string(v) + ")");
    Width = v;
  }
  // The handle is the object's own address as a CContact pointer, and RemoveContact casts it back
  // to exactly that type.
  intptr_t GetHandle() override {
    ed.Log(Id + ".GetHandle()");
    return reinterpret_cast<intptr_t>(this);
  }
  std::string Name, Net;
  int Width = 1;
};

class CText final : public CObject<ICorpusText> {
 public:
  using CObject::CObject;
  void SetText(const char* t) override { ed.Log(Id + ".SetText(" + Q(t) + ")"); }
  void SetPosition(int x, int y) override {
    ed.Log(Id + ".SetPosition(" + std::to_string(x) + "," + std::to_string(y) + ")");
  }
};

class CParameter final : public CObject<ICorpusParameter> {
 public:
  using CObject::CObject;
  void SetName(const char* t) override {
    ed.Log(Id + ".SetName(" + Q(t) + ")");
    Name = t;
  }
  void SetType(int v) override { ed.Log(Id + ".SetType(" + std::to_string(v) + ")"); }
  // The pointer leads into Value, so it holds only until the value is next changed.
  const char* GetValue() override {
    ed.Log(Id + ".GetValue()");
    return Value.c_str();
  }
  // The kind goes to the log alone; GetValue returns the text whatever kind it was set with.
  void SetValue(const char* t, int kind) override {
    ed.Log(Id + ".SetValue(" + Q(t) + "," + std::to_string(kind) + ")");
    Value = t;
  }
  void SetCommand(const char* t) override { ed.Log(Id + ".SetCommand(" + Q(t) + ")"); }
  std::string Name, Value;
};

class CScheme final : public CObject<IScheme> {
 public:
  CScheme(CEditor& e, std::string id, CCorpus* owner) : CObject(e, std::move(id)), Owner(owner) {}
  void Clear() override;
  // The first contact with the name wins when there are duplicates; without a match the result is
  // null and no reference is counted.
  void FindContact(const char* name, IContact** out) override {
    ed.Log(Id + ".FindContact(" + Q(name) + ")");
    *out = nullptr;
    for (CContact* c : Contacts)
      if (c->Name == name) {
        *out = c->Hand<IContact>();
        return;
      }
  }
  void AddContact(IContact** out) override {
    ed.Log(Id + ".AddContact()");
    // Numbered by the current list size, so after Clear the numbering starts again at +0 and an id
    // can appear twice in one log.
    CContact* c = ed.NewContact(Id + ".+" + std::to_string(Contacts.size()));
    Contacts.push_back(c);
    *out = c->Hand<IContact>();
  }
  void AddCorpus(ICorpus** out) override;
  void AddLibraryCorpus(const char* project, const char* path, ICorpus** out) override;
  void Refresh() override { ed.Log(Id + ".Refresh()"); }
  CCorpus* Owner;
  std::vector<CContact*> Contacts;
  std::vector<CCorpus*> Corpora;
};

class CCorpus final : public CObject<ICorpus> {
 public:
  using CObject::CObject;
  void SetName(const char* t) override {
    ed.Log(Id + ".SetName(" + Q(t) + ")");
    // Thrown after the log line and before the assignment: the log shows the attempted call, while
    // Name keeps its old value.
    if (ed.ThrowOn == "SetName") throw std::runtime_error("editor failure");
    Name = t;
  }
  void SetType(int v) override { ed.Log(Id + ".SetType(" + std::to_string(v) + ")"); }
  TRect GetRect() override {
    ed.Log(Id + ".GetRect()");
    return Rect;
  }
  void SetRect(const TRect& r) override {
    ed.Log(Id + ".SetRect(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")");
    Rect = r;
  }
  void SetPlacementFlag(int v) override { ed.Log(Id + ".SetPlacementFlag(" + std::to_string(v) + ")"); }
  void SetProperty(int p, int v) override {
    ed.Log(Id + ".SetProperty(" + std::to_string(p) + "," + std::to_string(v) + ")");
  }
  void AddParameter(ICorpusParameter** out) override {
    ed.Log(Id + ".AddParameter()");
    ed.parameters.push_back(std::make_unique<CParameter>(ed, Id + ".p" + std::to_string(Parameters.size())));
    auto* p = static_cast<CParameter*>(ed.parameters.back().get());
    Parameters.push_back(p);
    *out = p->Hand<ICorpusParameter>();
  }
  void FindContact(const char* name, IContact** out) override {
    ed.Log(Id + ".FindContact(" + Q(name) + ")");
    *out = nullptr;
    for (CContact* c : Contacts)
      if (c->Name == name) {
        *out = c->Hand<IContact>();
        return;
      }
  }
  void AddContact(IContact** out) override {
    ed.Log(Id + ".AddContact()");
    // A running counter instead of the list size, because contacts can be removed one by one.
    // After adding +0 and +1 and removing one, the size would give +1 again; the counter gives +2.
    CContact* c = ed.NewContact(Id + ".+" + std::to_string(added++));
    Contacts.push_back(c);
    *out = c->Hand<IContact>();
  }
  // The handle must come from GetHandle of a contact of this editor, as it is dereferenced for the
  // log. A contact that is not in this corpus is logged and changes nothing.
  void RemoveContact(intptr_t handle) override {
    auto* c = reinterpret_cast<CContact*>(handle);
    ed.Log(Id + ".RemoveContact(" + c->Id + ")");
    Contacts.erase(std::remove(Contacts.begin(), Contacts.end(), c), Contacts.end());
  }
  void ClearContacts() override {
    ed.Log(Id + ".ClearContacts()");
    Contacts.clear();
  }
  void AddText(ICorpusText** out) override {
    ed.Log(Id + ".AddText()");
    ed.texts.push_back(std::make_unique<CText>(ed, Id + ".t" + std::to_string(textCount++)));
    *out = static_cast<CText*>(ed.texts.back().get())->Hand<ICorpusText>();
  }
  void GetScheme(IScheme** out) override {
    ed.Log(Id + ".GetScheme()");
    *out = nullptr;
    if (NoScheme) return;
    // Created at the first request and kept, so later calls return the same scheme with its
    // contents, each with one more reference.
    if (!Scheme) {
      ed.schemes.push_back(std::make_unique<CScheme>(ed, Id + "/s", this));
      Scheme = static_cast<CScheme*>(ed.schemes.back().get());
    }
    *out = Scheme->Hand<IScheme>();
  }
  void ClearScheme() override {
    ed.Log(Id + ".ClearScheme()");
    // Empties the lists directly, so no Clear line of the scheme appears in the log. The scheme
    // object stays, and references to it remain valid; if none was requested yet, none is created.
    if (Scheme) {
      Scheme->Contacts.clear();
      Scheme->Corpora.clear();
    }
  }
  bool FindParameter(const char* name, ICorpusParameter** out) override {
    ed.Log(Id + ".FindParameter(" + Q(name) + ")");
    *out = nullptr;
    for (CParameter* p : Parameters)
      if (p->Name == name) {
        *out = p->Hand<ICorpusParameter>();
        return true;
      }
    return false;
  }
  void Update() override { ed.Log(Id + ".Update()"); }
  // Does not check that the parameter belongs to this corpus; it must be a CParameter, since it is
  // cast without a test.
  const char* GetParameterText(ICorpusParameter* p, int kind) override {
    ed.Log(Id + ".GetParameterText(" + static_cast<CParameter*>(p)->Id + "," + std::to_string(kind) + ")");
    return static_cast<CParameter*>(p)->Value.c_str();
  }

  // For the test's own checks: writes no log line and counts no reference, so the result must not
  // be released.
  CContact* Contact(const std::string& name) const {
    for (CContact* c : Contacts)
      if (c->Name == name) return c;
    return nullptr;
  }
  // Without the log: a parameter the test sets up.
  void Param(const std::string& name, const std::string& value) {
    // Shares its numbering with AddParameter: after one parameter set up here, the first one the
    // generator adds is p1.
    ed.parameters.push_back(std::make_unique<CParameter>(ed, Id + ".p" + std::to_string(Parameters.size())));
    auto* p = static_cast<CParameter*>(ed.parameters.back().get());
    p->Name = name;
    p->Value = value;
    Parameters.push_back(p);
  }

  std::string Name, Path;
  TRect Rect{0, 0, 4, 4};
  std::vector<CContact*> Contacts;
  std::vector<CParameter*> Parameters;
  CScheme* Scheme = nullptr;
  bool NoScheme = false;
  int added = 0, textCount = 0;
};

class CDesigner final : public CObject<IDesigner> {
 public:
  // Created by the test and absent from the editor's lists, so Leaks does not cover it; its Held
  // has to be checked separately.
  CDesigner(CEditor& e, CCorpus* corpus) : CObject(e, "designer"), Corpus(corpus) {}
  const char* GetProjectPath() override {
    ed.Log("designer.GetProjectPath()");
    return ProjectPath.c_str();
  }
  void GetCorpus(ICorpus** out) override {
    ed.Log("designer.GetCorpus()");
    *out = Corpus ? Corpus->Hand<ICorpus>() : nullptr;
  }
  CCorpus* Corpus;
  std::string ProjectPath;
};

inline CEditor::CEditor() {
  Library = {
      {"Constants\\0", {"O1"}},
      {"Constants\\1", {"O1"}},
      {"Constants\\BF", {"OE", "X", "Y"}},
      {"Constants\\BF8", {"OE", "X", "Y"}},
      {"Logic\\AND\\AND2", {"A", "B", "O"}},
      {"Logic\\OR\\OR2", {"A", "B", "O"}},
      {"Logic\\OR\\ORu8", {"A", "O"}},
      {"Logic\\XOR\\XOR2", {"A", "B", "O"}},
      {"Logic\\XOR\\XORu8", {"A", "O"}},
      {"Mathematics\\CMP", {"A1", "B1", "E", "B", "G"}},
      {"Mathematics\\DIV", {"N", "D", "Q", "R", "E"}},
      {"Mathematics\\MUL", {"In1", "In2", "Out1"}},
      {"Mathematics\\SUM", {"A", "B", "C0", "S", "P"}},
      {"Memory\\CT", {"D", "C", "L", "O", "R", "P", "M", "Q"}},
      {"Memory\\RAM", {"A", "DI", "DO", "R/W", "CS"}},
      {"Memory\\RG", {"D", "C", "R", "Q"}},
      {"Memory\\T", {"D", "C", "R", "Q"}},
      {"Another\\DC", {"A", "Y"}},
      {"Another\\MS & DMS\\MSb8x2", {"X0", "X1", "A", "Y"}},
  };
}

inline CCorpus* CEditor::NewCorpus(const std::string& id) {
  corpora.push_back(std::make_unique<CCorpus>(*this, id));
  return static_cast<CCorpus*>(corpora.back().get());
}

inline CContact* CEditor::NewContact(const std::string& id) {
  contacts.push_back(std::make_unique<CContact>(*this, id));
  return static_cast<CContact*>(contacts.back().get());
}

// Goes through the owning lists, so objects already removed from their corpus or scheme are still
// examined. A contact with two open references gives a line such as "AND2#1.A held 2".
inline std::vector<std::string> CEditor::Leaks() const {
  std::vector<std::string> leaks;
  auto check = [&](const auto& list) {
    for (const auto& o : list)
      if (o->Held != 0) leaks.push_back(o->Id + " held " + std::to_string(o->Held));
  };
  check(contacts), check(corpora), check(schemes), check(texts), check(parameters);
  return leaks;
}

inline void CScheme::Clear() {
  ed.Log(Id + ".Clear()");
  Contacts.clear();
  Corpora.clear();
}

inline void CScheme::AddCorpus(ICorpus** out) {
  ed.Log(Id + ".AddCorpus()");
  // The number is the size of the list, which library elements share: after two of them in the
  // scheme of U, the next plain corpus is U.2.
  CCorpus* c = ed.NewCorpus(Owner->Id + "." + std::to_string(Corpora.size()));
  Corpora.push_back(c);
  *out = c->Hand<ICorpus>();
}

inline void CScheme::AddLibraryCorpus(const char* project, const char* path, ICorpus** out) {
  ed.Log(Id + ".AddLibraryCorpus(" + Q(project) + "," + Q(path) + ")");
  *out = nullptr;
  auto it = ed.Library.find(path);
  // An unknown or refused path leaves the result null and the counter untouched, so a refusal
  // makes no gap in the instance numbers.
  if (it == ed.Library.end() || ed.Refused.count(path)) return;
  // Takes what follows the last backslash: Logic\AND\AND2 gives AND2, and its first instance is
  // AND2#1. Without a backslash, npos + 1 wraps to 0 and the whole path is used.
  std::string shortName = it->first.substr(it->first.find_last_of('\\') + 1);
  CCorpus* c = ed.NewCorpus(shortName + "#" + std::to_string(++ed.Counts[shortName]));
  c->Path = path;
  for (const std::string& name : it->second) {
    CContact* k = ed.NewContact(c->Id + "." + name);
    // Set directly, not through SetName, so the log holds only what the generator called.
    k->Name = name;
    c->Contacts.push_back(k);
  }
  Corpora.push_back(c);
  *out = c->Hand<ICorpus>();
}

}  // namespace fake
