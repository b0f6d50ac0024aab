/*
 * Builds, searches and takes apart the tree of corpora and contacts, and counts the references
 * held on it. The New methods create an object in its owner's list and return a plain pointer for
 * use inside the model, while the interface methods wrap them and pass the object through HandOut,
 * which adds a reference. Removal goes the other way: the object moves from its list to the
 * document's retired list, where its references are still counted.
 */
#include "schematic/scheme.h"

#include "schematic/library.h"

#include <algorithm>

namespace schematic {

// ---- scheme ----

void CSchScheme::Clear() {
  // Moving leaves null pointers in the lists, so they must be emptied before anything walks them
  // again. A retired corpus takes its whole subtree along.
  for (auto& c : contacts) doc_->Retire(std::move(c));
  for (auto& c : corpora) doc_->Retire(std::move(c));
  contacts.clear();
  corpora.clear();
}

void CSchScheme::FindContact(const char* name, IContact** out) {
  if (!out) return;
  *out = nullptr;
  for (auto& c : contacts)
    if (name && c->name == name) return HandOut(c.get(), out);
}

CSchContact* CSchScheme::NewContact() {
  contacts.push_back(std::make_unique<CSchContact>(doc_, doc_->NextHandle()));
  // The pointer stays valid when the vector grows, because only the unique_ptr moves, not the
  // contact.
  return contacts.back().get();
}

void CSchScheme::AddContact(IContact** out) {
  if (out) HandOut(NewContact(), out);
}

CSchCorpus* CSchScheme::NewCorpus() {
  corpora.push_back(std::make_unique<CSchCorpus>(doc_));
  return corpora.back().get();
}

void CSchScheme::AddCorpus(ICorpus** out) {
  if (out) HandOut(NewCorpus(), out);
}

CSchCorpus* CSchScheme::NewLibraryCorpus(const char* project, const char* elementPath) {
  // The lookup comes before NewCorpus, so an unknown element leaves the scheme unchanged and the
  // caller gets null.
  const CSchElement* e = FindElement(project, elementPath);
  if (!e) return nullptr;
  CSchCorpus* c = NewCorpus();
  c->project = project;
  c->libraryPath = e->path;
  c->name = ElementShortName(e->path);
  c->rect = {0, 0, e->width, e->height};
  for (const CSchElementPin& p : e->pins) {
    CSchContact* k = c->NewContact();
    k->name = k->caption = p.name;
    k->direction = p.direction;
    k->width = p.width;
    k->signalType = p.width > 1 ? 4 : 0;
    k->x = p.x, k->y = p.y;
  }
  return c;
}

void CSchScheme::AddLibraryCorpus(const char* project, const char* elementPath, ICorpus** out) {
  if (!out) return;
  *out = nullptr;
  HandOut(NewLibraryCorpus(project, elementPath), out);
}

// ---- corpus ----

CSchCorpus::CSchCorpus(CSchDocument* doc) : CSchObject(doc), scheme(std::make_unique<CSchScheme>(doc, this)) {}

void CSchCorpus::AddParameter(ICorpusParameter** out) {
  if (!out) return;
  parameters.push_back(std::make_unique<CSchParameter>(doc_));
  HandOut(parameters.back().get(), out);
}

CSchContact* CSchCorpus::Contact(const std::string& n) const {
  for (auto& c : contacts)
    if (c->name == n) return c.get();
  return nullptr;
}

CSchParameter* CSchCorpus::Parameter(const std::string& n) const {
  for (auto& p : parameters)
    if (p->name == n) return p.get();
  return nullptr;
}

void CSchCorpus::FindContact(const char* n, IContact** out) {
  if (!out) return;
  *out = nullptr;
  if (n) HandOut(Contact(n), out);
}

CSchContact* CSchCorpus::NewContact() {
  contacts.push_back(std::make_unique<CSchContact>(doc_, doc_->NextHandle()));
  return contacts.back().get();
}

void CSchCorpus::AddContact(IContact** out) {
  if (out) HandOut(NewContact(), out);
}

void CSchCorpus::RemoveContact(intptr_t handle) {
  // Only this corpus's own contacts are searched, not those of its inner scheme. An unknown handle
  // changes nothing.
  auto it = std::find_if(contacts.begin(), contacts.end(), [&](auto& c) { return c->handle == handle; });
  if (it == contacts.end()) return;
  doc_->Retire(std::move(*it));
  contacts.erase(it);
}

void CSchCorpus::ClearContacts() {
  for (auto& c : contacts) doc_->Retire(std::move(c));
  contacts.clear();
}

void CSchCorpus::AddText(ICorpusText** out) {
  if (!out) return;
  texts.push_back(std::make_unique<CSchText>(doc_));
  HandOut(texts.back().get(), out);
}

void CSchCorpus::GetScheme(IScheme** out) {
  if (out) HandOut(scheme.get(), out);
}

bool CSchCorpus::FindParameter(const char* n, ICorpusParameter** out) {
  if (out) *out = nullptr;
  // A null out turns the call into a plain existence test that takes no reference.
  CSchParameter* p = n ? Parameter(n) : nullptr;
  if (out) HandOut(p, out);
  return p != nullptr;
}

const char* CSchCorpus::GetParameterText(ICorpusParameter* parameter, int) {
  // Every kind of text is the parameter's value here; the copy lives until the next call.
  parameterText_.clear();
  // The parameter is matched by address and never dereferenced, so null or a parameter of another
  // corpus gives an empty text.
  for (auto& p : parameters)
    if (static_cast<ICorpusParameter*>(p.get()) == parameter) parameterText_ = p->value;
  return parameterText_.c_str();
}

// ---- document ----

CSchDocument::CSchDocument() : CSchObject(this), top_(std::make_unique<CSchCorpus>(this)) {}

CSchDocument::~CSchDocument() = default;

void CSchDocument::GetCorpus(ICorpus** out) {
  if (out) HandOut(top_.get(), out);
}

void CSchDocument::SetTop(std::unique_ptr<CSchCorpus> top) {
  // Ignoring null keeps top_ set, which Top() relies on when it dereferences it.
  if (!top) return;
  // The old tree is retired first, since the assignment below would otherwise destroy it while
  // references may still be held. The new tree must have been built with this document, as its
  // objects keep their own document pointer.
  Retire(std::move(top_));
  top_ = std::move(top);
}

namespace {
// Adds up one corpus and, by recursion through its inner scheme, everything below it.
uint32_t CountReferences(const CSchCorpus& c) {
  uint32_t n = c.References() + c.scheme->References();
  for (auto& k : c.contacts) n += k->References();
  for (auto& t : c.texts) n += t->References();
  for (auto& p : c.parameters) n += p->References();
  for (auto& k : c.scheme->contacts) n += k->References();
  for (auto& s : c.scheme->corpora) n += CountReferences(*s);
  return n;
}
}  // namespace

uint32_t CSchDocument::OutstandingReferences() const {
  uint32_t n = CountReferences(*top_);
  for (auto& r : retired_) {
    // A retired corpus still owns its subtree, whose objects have no entries of their own in
    // retired_, so it needs the full walk. Other retired objects add just their own count: a
    // removed contact still held once adds 1.
    if (auto* c = dynamic_cast<const CSchCorpus*>(r.get()))
      n += CountReferences(*c);
    else
      n += r->References();
  }
  return n;
}

}  // namespace schematic
