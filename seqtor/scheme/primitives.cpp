// Placing library elements and joining their contacts by net names.
#include "seqtor/scheme/schemegen.h"

namespace seqtor::scheme {
namespace {

constexpr char kLibrary[] = "Standard.prj";

// The signal type for a plain (0) or inverted (1) line or bus; -1 sets none.
int TypeOf(int kind, int width) {
  // A single line keeps kind as its type, so -1 passes through and sets none. For a bus, kinds
  // other than 0 and 1 also give -1 and leave the contact's type as it is.
  if (width < 2) return kind;
  return kind == 0 ? 4 : kind == 1 ? 5 : -1;
}

void SetType(IContact* c, int kind, int width) {
  int t = TypeOf(kind, width);
  if (t >= 0) c->SetSignalType(t);
}

}  // namespace

// Throws when the scheme or the element cannot be had, so callers use the result without testing
// it.
Ref<ICorpus> CGenerator::PlaceElement(ICorpus* holder, const char* path, int x, int y) {
  Ref<IScheme> scheme;
  holder->GetScheme(scheme.Out());
  if (!scheme) throw Seqtor_Error(CantGetScheme);
  Ref<ICorpus> element;
  scheme->AddLibraryCorpus(kLibrary, path, element.Out());
  if (!element) throw Seqtor_Error(CantAddCorpus, path);
  element->SetPlacementFlag(0);
  // Zero width and height keep the element's own size from the library.
  MoveCorpus(element.Get(), x, y, 0, 0);
  return element;
}

void CGenerator::MoveCorpus(ICorpus* corpus, int x, int y, int width, int height) {
  schematic::TRect r = corpus->GetRect();
  // Zero stands for the present extent: a rectangle from 10 to 50 stays 40 wide wherever it is
  // moved.
  if (width == 0) width = r.right - r.left;
  if (height == 0) height = r.bottom - r.top;
  corpus->SetRect(schematic::TRect{x, y, x + width, y + height});
}

Ref<IContact> CGenerator::FindContact(ICorpus* corpus, const std::string& name, const char* detail) {
  Ref<IContact> c;
  corpus->FindContact(name.c_str(), c.Out());
  // A missing contact ends the generation step instead of returning an empty reference. The
  // detail, if given, replaces the contact's name in the message.
  if (!c) throw Seqtor_Error(CantFindContact, detail ? detail : name);
  return c;
}

void CGenerator::SetContactNet(ICorpus* corpus, const std::string& name, const std::string& net, int kind, int width,
                               int drive) {
  Ref<IContact> c = FindContact(corpus, name);
  c->SetNet(net.c_str());
  SetType(c.Get(), kind, width);
  // A drive of 0 leaves the contact's mode untouched.
  if (drive != 0) c->SetDriveMode(drive);
  c->SetWidth(width);
}

void CGenerator::SetContactWidth(ICorpus* corpus, const std::string& name, int width) {
  FindContact(corpus, name)->SetWidth(width);
}

void CGenerator::RemoveContactByName(ICorpus* corpus, const std::string& name) {
  intptr_t handle;
  {
    // The inner block lets go of the contact before it is removed; the handle is all that removal
    // needs.
    Ref<IContact> c = FindContact(corpus, name);
    handle = c->GetHandle();
  }
  corpus->RemoveContact(handle);
}

void CGenerator::MarkInverted(ICorpus* corpus, const std::string& name) {
  Ref<IContact> c = FindContact(corpus, name);
  // Chooses between the line and the bus type by the contact's present width, so the width must be
  // set beforehand.
  c->SetSignalType(c->GetWidth() < 2 ? 1 : 5);
}

// Gives first a new net and leads it to second. With a third contact, second receives both nets as
// a list, first on the high side and third on the low one, which is how ConnectResult puts the
// carry above the result.
void CGenerator::JoinByNewNet(IContact* first, IContact* second, IContact* third, bool extend, int range) {
  std::string net = NewNet();
  first->SetNet(net.c_str());
  if (third) {
    std::string net2 = NewNet();
    third->SetNet(net2.c_str());
    net += "," + net2;
  }
  // Fills the list up to the whole register, for a second contact that is a register's data input.
  // Outside an operation there is nothing to add.
  if (extend && op && op->Dest) op->Dest->AddRestOfVariable(net);
  // Added after the name is complete: range 8 appends "[7-0]", and 0 appends nothing.
  if (range != 0) net += "[" + std::to_string(range - 1) + "-0]";
  second->SetNet(net.c_str());
}

void CGenerator::ConnectContacts(ICorpus* a, const std::string& nameA, ICorpus* b, const std::string& nameB,
                                 bool extend, int width) {
  Ref<IContact> ca = FindContact(a, nameA), cb = FindContact(b, nameB);
  ca->SetWidth(width);
  cb->SetWidth(width);
  JoinByNewNet(ca.Get(), cb.Get(), nullptr, extend, width);
}

// Puts the three contacts on one common net, unlike JoinByNewNet, which gives its third contact a
// net of its own.
void CGenerator::JoinThree(IContact* a, IContact* b, IContact* c) {
  std::string net = NewNet();
  a->SetNet(net.c_str());
  b->SetNet(net.c_str());
  c->SetNet(net.c_str());
}

void CGenerator::JoinThreeByName(ICorpus* a, const std::string& na, ICorpus* b, const std::string& nb, ICorpus* c,
                                 const std::string& nc) {
  Ref<IContact> x = FindContact(a, na), y = FindContact(b, nb), z = FindContact(c, nc);
  JoinThree(x.Get(), y.Get(), z.Get());
}

void CGenerator::ConnectOperand(ICorpus* corpus, const std::string& name, const std::string& pre, Operand& operand,
                                bool inverted, const char* suffix, IContact* contact, int extra) {
  Ref<IContact> found;
  // A caller that already holds the contact passes it in; corpus and name are then not used.
  if (!contact) {
    found = FindContact(corpus, name);
    contact = found.Get();
  }
  std::string text = operand.GetPinText(pre, true);
  if (suffix) text += suffix;
  contact->SetNet(text.c_str());
  int32_t width = Op().Width;
  // A register's data input is as wide as its variable, since GetPinText names the whole register
  // there; other pins have the operation's width. An 8-bit operation on a 16-bit register with
  // extra 1 gives 17. GetVariableSize throws for an operand outside every variable.
  contact->SetWidth((pre.find("D_") != std::string::npos ? operand.GetVariableSize() : width) + extra);
  if (inverted)
    contact->SetSignalType(width == 1 ? 1 : 5);
  else
    contact->SetSignalType(width == 1 ? 0 : 4);
}

void CGenerator::ConnectResult(ICorpus* corpus, const std::string& output, const char* second) {
  Ref<IContact> o = FindContact(corpus, output);
  o->SetWidth(Op().Width);
  if (second) {
    Ref<IContact> carry = FindContact(corpus, second);
    // Expects resultInput to hold the input waiting for this result, so that input must be placed
    // before the circuit that feeds it.
    JoinByNewNet(carry.Get(), resultInput.Get(), o.Get(), true, 0);
  } else {
    JoinByNewNet(o.Get(), resultInput.Get(), nullptr, true, 0);
  }
}

void CGenerator::AddCorpusContact(ICorpus* corpus, const std::string& name, int x, int y, int width, int kind,
                                  int direction, const char* net, int drive) {
  Ref<IContact> c;
  corpus->AddContact(c.Out());
  if (!c) throw Seqtor_Error(CantAddContact);
  c->SetName(name.c_str());
  c->SetCaption(name.c_str());
  c->SetWidth(width);
  // Widths other than 1 are typed as a bus; the 2 merely selects that branch of TypeOf.
  int type = width == 1 ? kind : TypeOf(kind, 2);
  if (type >= 0) c->SetSignalType(type);
  c->SetDirection(direction);
  c->SetDriveMode(drive);
  c->SetPosition(x, y);
  // Without a net of its own the contact is joined by its name.
  c->SetNet(net ? net : name.c_str());
}

void CGenerator::AddSchemeContact(IScheme* scheme, const std::string& name, int x, int y, int width, int kind,
                                  int direction, int shape, int orientation, const char* net, int drive) {
  Ref<IContact> c;
  scheme->AddContact(c.Out());
  if (!c) throw Seqtor_Error(CantAddContact);
  c->SetWidth(width);
  SetType(c.Get(), kind, width);
  c->SetDirection(direction);
  c->SetDriveMode(drive);
  c->SetPosition(x, y);
  c->SetShape(shape);
  c->SetOrientation(orientation);
  c->SetNet(net ? net : name.c_str());
  // The range belongs to the net and not to the name: "X[7-0]" is named "X", while its default net
  // keeps the brackets.
  std::string bare = name.substr(0, name.find('['));
  c->SetName(bare.c_str());
  c->SetCaption(bare.c_str());
}

void CGenerator::AddCorpusText(ICorpus* corpus, const std::string& text, int x, int y) {
  Ref<ICorpusText> t;
  corpus->AddText(t.Out());
  if (!t) throw Seqtor_Error(CantAddText);
  t->SetText(text.c_str());
  t->SetPosition(x, y);
}

void CGenerator::PlaceOrInput(ICorpus* holder, int x, int y, const std::string& net, int width, ICorpus* target,
                              const std::string& targetName) {
  Ref<ICorpus> gate = PlaceElement(holder, "Logic\\OR\\ORu8", x, y);
  // The width is the number of nets in the list, all of which enter through this one contact.
  SetContactNet(gate.Get(), "A", net, 0, width, 0);
  Ref<IContact> o = FindContact(gate.Get(), "O"), t = FindContact(target, targetName);
  JoinByNewNet(o.Get(), t.Get(), nullptr, false, 0);
}

void CGenerator::PlaceFlipFlop(ICorpus* holder, int x, int y, const std::string& net, int count, ICorpus* other,
                               const std::string& otherName, int clockType) {
  Ref<ICorpus> t = PlaceElement(holder, "Memory\\T", x, y);
  // A single net goes straight to the input. A longer list, such as "C$Y[2],C$Y[5]" with count 2,
  // is first brought together by a gate placed 5 units to the left.
  if (count == 1)
    SetContactNet(t.Get(), "D", net, 0, 1, 0);
  else
    PlaceOrInput(holder, x - 5, y, net, count, t.Get(), "D");
  SetContactNet(t.Get(), "C", "CLK", clockType, 1, 0);
  Ref<IContact> q = FindContact(t.Get(), "Q"), r = FindContact(t.Get(), "R"), o = FindContact(other, otherName);
  // The output is led back to the element's own R contact as well as to the other element.
  JoinThree(q.Get(), r.Get(), o.Get());
  o->SetSignalType(clockType == 2 ? 3 : 2);
}

void CGenerator::RefreshScheme(ICorpus* corpus) {
  Ref<IScheme> scheme;
  corpus->GetScheme(scheme.Out());
  // Throws like PlaceElement, so a missing scheme ends the step here too.
  if (!scheme) throw Seqtor_Error(CantGetScheme);
  scheme->Refresh();
}

}  // namespace seqtor::scheme
