/*
 * Helpers that wrap the reference-counted editor interfaces, and a builder that uses them to fill
 * a designer's top corpus. Each helper releases what it obtains, except Contact and Place, whose
 * results the caller must release. BuildCounter gives back all its references, so a test can
 * expect none outstanding afterwards.
 */
#pragma once
// A small scheme built through the editor interfaces as a generator builds one: a 4-bit counter
// whose adder sits in a corpus of its own.
#include "schematic/scheme.h"

namespace schematic::test {

inline IContact* Contact(ICorpus* c, const char* name) {
  IContact* k = nullptr;
  c->FindContact(name, &k);
  return k;
}

// The contact must already exist on the corpus. A negative type leaves its signal type alone.
inline void Net(ICorpus* c, const char* name, const char* net, int width, int type = -1) {
  IContact* k = Contact(c, name);
  k->SetNet(net);
  k->SetWidth(width);
  if (type >= 0) k->SetSignalType(type);
  k->Release();
}

inline void AddPort(IScheme* s, const char* name, int dir, int width, const char* net = nullptr, int x = 1, int y = 1) {
  IContact* k = nullptr;
  s->AddContact(&k);
  k->SetPosition(x, y);
  k->SetName(name);
  k->SetDirection(dir);
  k->SetWidth(width);
  // A null net takes the port's name, whereas an empty string is passed on as an empty net.
  k->SetNet(net ? net : name);
  k->Release();
}

inline void AddPin(ICorpus* c, const char* name, int dir, int width, const char* net = nullptr) {
  IContact* k = nullptr;
  c->AddContact(&k);
  k->SetName(name);
  k->SetDirection(dir);
  k->SetWidth(width);
  k->SetNet(net ? net : name);
  k->Release();
}

inline void Move(ICorpus* c, int x, int y) {
  TRect r = c->GetRect();
  // Keeps the size: {0, 0, 5, 3} moved to 12, 2 becomes {12, 2, 17, 5}.
  c->SetRect({x, y, x + r.right - r.left, y + r.bottom - r.top});
}

inline ICorpus* Place(IScheme* s, const char* path, int x = 0, int y = 0) {
  ICorpus* e = nullptr;
  s->AddLibraryCorpus("Standard.prj", path, &e);
  if (e) Move(e, x, y);
  return e;
}

inline void RemovePin(ICorpus* c, const char* name) {
  IContact* k = Contact(c, name);
  // The handle is read while the reference is still held; removal then needs nothing from k.
  intptr_t h = k->GetHandle();
  k->Release();
  c->RemoveContact(h);
}

inline void BuildCounter(IDesigner* designer) {
  ICorpus* top = nullptr;
  designer->GetCorpus(&top);
  top->SetName("counter");
  AddPin(top, "CLK", 0, 1, "");
  AddPin(top, "Reset", 0, 1, "");
  AddPin(top, "Q", 1, 4, "");
  IScheme* s = nullptr;
  top->GetScheme(&s);
  AddPort(s, "CLK", 0, 1, nullptr, 1, 3);
  AddPort(s, "Reset", 0, 1, nullptr, 1, 5);
  // The port's name matches the top contact Q, while its net is the register's output Q_A.
  AddPort(s, "Q", 1, 4, "Q_A", 22, 3);

  ICorpus* rg = Place(s, "Memory\\RG", 12, 2);
  Net(rg, "D", "D_A", 4);
  Net(rg, "C", "CLK", 1, 2);
  Net(rg, "R", "Reset", 1);
  Net(rg, "Q", "Q_A", 4);
  rg->Release();

  ICorpus* alu = nullptr;
  s->AddCorpus(&alu);
  alu->SetName("ALU");
  alu->SetRect({12, 9, 17, 12});
  AddPin(alu, "Q_A", 0, 4);
  AddPin(alu, "D_A", 1, 4);
  IScheme* inner = nullptr;
  alu->GetScheme(&inner);
  AddPort(inner, "Q_A", 0, 4, nullptr, 1, 2);
  AddPort(inner, "D_A", 1, 4, "I_0", 22, 2);
  ICorpus* sum = Place(inner, "Mathematics\\SUM", 12, 1);
  Net(sum, "A", "Q_A", 4);
  // Four one-bit nets fill the four bits of B; the constants placed below drive C_0 and C_1.
  Net(sum, "B", "C_0,C_0,C_0,C_1", 4);
  Net(sum, "S", "I_0", 4);
  RemovePin(sum, "C0");
  RemovePin(sum, "P");
  sum->Release();
  ICorpus* zero = Place(inner, "Constants\\0", 4, 6);
  Net(zero, "O1", "C_0", 1);
  zero->Release();
  ICorpus* one = Place(inner, "Constants\\1", 4, 10);
  Net(one, "O1", "C_1", 1);
  one->Release();
  inner->Release();
  alu->Release();
  s->Release();
  top->Release();
}

}  // namespace schematic::test
