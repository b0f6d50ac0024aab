// The frame of a generated scheme (designer's corpus, "CA", "OA" and the three parts of "OA"), the write
// control and the control automaton.
#include "seqtor/scheme/schemegen.h"

namespace seqtor::scheme {
namespace {

// Directions and drives of the frame's contacts.
struct CDir {
  // The pair is passed on unchanged to AddCorpusContact and AddSchemeContact. BuildCorpora also
  // reads direction 0 as "input" to pick the side a contact sits on.
  int direction, drive;
};
constexpr CDir In{0, 0}, Out{1, 0}, Bi{2, 2};

// Builds the net name of one state's line inside the C$Y bus, so k = 4 gives "C$Y[4]". The write
// control and the control automaton both use it, which keeps their names on the same bus.
std::string StateLine(int32_t k) { return "C$Y[" + std::to_string(k) + "]"; }

}  // namespace

// Rebuilds the outer contacts from vars, with inputs on side 2 and the rest on side 3, each side
// counting its own rows. With generation set, internal variables are skipped and whatever is
// neither input nor output becomes bidirectional. Without it, a variable must be marked
// bidirectional to reach the last branch, so an unmarked one gets no contact.
void CGenerator::MakeCorpusOutline(ICorpus* corpus, bool generation) {
  corpus->ClearContacts();
  int left = 0, right = 0;
  for (const SVar& v : vars) {
    if (generation && IsInternal(v.address)) continue;
    int width = int(v.size);
    if (IsInput(v.address)) {
      AddCorpusContact(corpus, v.name, 2, left++, width, 0, In.direction, "", In.drive);
    } else if (IsOutput(v.address)) {
      AddCorpusContact(corpus, v.name, 3, right++, width, 0, Out.direction, "", Out.drive);
    } else if (generation || IsBidirectional(v.address)) {
      AddCorpusContact(corpus, v.name, 3, right++, width, 0, Bi.direction, "", Bi.drive);
    }
  }
  // Reset and CLK take the two rows after the last input, so they count towards the height
  // computed below.
  AddCorpusContact(corpus, "Reset", 2, left++, 1, 0, In.direction, "", In.drive);
  AddCorpusContact(corpus, "CLK", 2, left++, 1, 0, In.direction, "", In.drive);
  schematic::TRect r = corpus->GetRect();
  // The rectangle only grows: a larger size that is already there is kept. With three inputs and
  // one output, left is 5 and right is 1, so the height becomes at least 5.
  corpus->SetRect(schematic::TRect{r.left, r.top, std::max(r.left + 3, r.right),
                                   std::max(r.top + std::max(left, right), r.bottom)});
}

// Creates the nested corpora and their contacts; apart from the registers and their flip-flops, it
// leaves the logic inside them to other methods. stateLinks, conditionCounter and vars must be
// final before the call, because bus widths and contact rows are taken from them.
// BuildWriteControl and BuildControlAutomaton need the corpora stored here, so they run
// afterwards.
void CGenerator::BuildCorpora(IDesigner* designer) {
  int progress = 0;
  auto advance = [&] { Ui().ProgressPosition(++progress); };
  Ui().ProgressRange(0, 9);
  Ui().ProgressPosition(0);
  Ui().ProgressVisible(true);
  // Places a port inside a scheme. The side follows from the direction: 2 for inputs, 3 for
  // outputs and bidirectional ports.
  auto inScheme = [&](IScheme* s, const std::string& name, int x, int y, int width, CDir d, const char* net = nullptr) {
    AddSchemeContact(s, name, x, y, width, 0, d.direction, 2, d.direction == 0 ? 2 : 3, net, d.drive);
  };
  // Places the matching contact on the outside of a corpus. A port needs both calls with the same
  // name and width, one for each side of the boundary.
  auto onCorpus = [&](ICorpus* c, const std::string& name, int x, int y, int width, CDir d) {
    AddCorpusContact(c, name, x, y, width, 0, d.direction, nullptr, d.drive);
  };
  auto schemeOf = [&](ICorpus* c, const char* detail) {
    Ref<IScheme> s;
    c->GetScheme(s.Out());
    if (!s) throw Seqtor_Error(CantGetScheme, detail);
    return s;
  };
  auto addCorpus = [&](IScheme* s) {
    Ref<ICorpus> c;
    s->AddCorpus(c.Out());
    if (!c) throw Seqtor_Error(CantAddCorpus);
    return c;
  };
  // These are the widths of the C$Y and C$X buses at each level they pass through, so CA, OA and
  // the parts of OA agree.
  const int states = int(stateLinks.size()), conditions = conditionCounter;

  // References from an earlier run are dropped first, so each member is empty until its new corpus
  // is obtained.
  for (Ref<ICorpus>* r : {&top, &ca, &oa, &executive, &writeControl, &registers}) r->Reset();
  designer->GetCorpus(top.Out());
  if (!top) throw Seqtor_Error(CantGetScheme, "source corpus");
  top->SetName((prefix + "Seqtor").c_str());
  MakeCorpusOutline(top.Get(), true);

  Ref<IScheme> topScheme = schemeOf(top.Get(), "source corpus");
  topScheme->Clear();
  advance();
  inScheme(topScheme.Get(), "Reset", 1, 1, 1, In);
  inScheme(topScheme.Get(), "CLK", 1, 3, 1, In);

  ca = addCorpus(topScheme.Get());
  topScheme->Refresh();
  advance();
  ca->SetName((prefix + "CA").c_str());
  MoveCorpus(ca.Get(), 9, 3, 5, 4);
  AddCorpusText(ca.Get(), "CA", 35, 30);
  Ref<IScheme> caScheme = schemeOf(ca.Get(), "CA");
  inScheme(caScheme.Get(), "Reset", 1, 3, 1, In);
  inScheme(caScheme.Get(), "CLK", 1, 6, 1, In);
  onCorpus(ca.Get(), "Reset", 2, 0, 1, In);
  onCorpus(ca.Get(), "CLK", 2, 1, 1, In);
  onCorpus(ca.Get(), "C$Y", 3, 0, states, Out);
  onCorpus(ca.Get(), "C$X", 2, 2, conditions, In);
  inScheme(caScheme.Get(), "C$X", 1, 11, conditions, In);
  inScheme(caScheme.Get(), "C$Y", 10, 3, states, Out);

  oa = addCorpus(topScheme.Get());
  topScheme->Refresh();
  advance();
  oa->SetName((prefix + "OA").c_str());
  AddCorpusText(oa.Get(), "OA", 35, 30);
  onCorpus(oa.Get(), "CLK", 2, 0, 1, In);
  Ref<IScheme> oaScheme = schemeOf(oa.Get(), "OA");

  // Rows below these starts are reserved. On the left of OA, CLK holds row 0 and C$Y row 1, so the
  // first input lands on a - 1 = 2. On the right C$X holds row 0, so the first output lands on b =
  // 1.
  int a = 3, b = 1;
  for (const SVar& v : vars) {
    // Internal variables do not cross the boundary of OA. They still get a register further down,
    // where only inputs are skipped.
    if (IsInternal(v.address)) continue;
    int width = int(v.size);
    // Outside OA the port carries the plain variable name, while its net inside is Q_ plus that
    // name, the same name the contacts of Registers and Executive Devices use.
    std::string q = "Q_" + v.name;
    if (IsInput(v.address)) {
      inScheme(oaScheme.Get(), v.name, 1, 2 * a, width, In, q.c_str());
      inScheme(topScheme.Get(), v.name, 1, 2 * a + 1, width, In);
      onCorpus(oa.Get(), v.name, 2, a - 1, width, In);
      a++;
    } else if (IsOutput(v.address) || IsBidirectional(v.address)) {
      CDir d = IsOutput(v.address) ? Out : Bi;
      inScheme(oaScheme.Get(), v.name, 34, 2 * b + 1, width, d, q.c_str());
      inScheme(topScheme.Get(), v.name, 20, 2 * b + 1, width, d);
      onCorpus(oa.Get(), v.name, 3, b, width, d);
      b++;
    }
  }
  MoveCorpus(oa.Get(), 9, 10, 5, std::max(a + 1, b));
  inScheme(oaScheme.Get(), "CLK", 1, 2, 1, In);
  onCorpus(oa.Get(), "C$Y", 2, 1, states, In);
  onCorpus(oa.Get(), "C$X", 3, 0, conditions, Out);
  inScheme(oaScheme.Get(), "C$Y", 1, 0, states, In);
  inScheme(oaScheme.Get(), "C$X", 8, 0, conditions, Out);

  // Each entry points at the member that is to hold the new corpus, so the loop below fills
  // executive, writeControl and registers directly.
  struct CPart {
    Ref<ICorpus>* ref;
    const char* word;
    int x, y;
  } parts[] = {{&executive, "Executive Devices", 15, 50},
               {&writeControl, "Write Control", 30, 30},
               {&registers, "Registers", 40, 50}};
  for (CPart& part : parts) {
    *part.ref = addCorpus(oaScheme.Get());
    (*part.ref)->SetName((prefix + part.word).c_str());
    AddCorpusText(part.ref->Get(), part.word, part.x, part.y);
  }
  oaScheme->Refresh();
  advance();

  {
    Ref<IScheme> s = schemeOf(registers.Get(), "Registers");
    inScheme(s.Get(), "CLK", 15, 3, 1, In);
    onCorpus(registers.Get(), "CLK", 2, 0, 1, In);
    // Row 0 on the left belongs to CLK. Register k then takes row 2k - 1 for its C_ contact and 2k
    // for D_: rows 1 and 2 for the first register, 3 and 4 for the second.
    int k = 1;
    for (size_t index = 0; index < vars.size(); index++) {
      const SVar& v = vars[index];
      // Inputs have no register; their Q_ lines are brought in by the second loop.
      if (IsInput(v.address)) continue;
      int size = int(v.size);
      Ref<ICorpus> e = PlaceElement(registers.Get(), "Memory\\RG", 8, 4 * k + 3);
      // The program's cells start at 0, and a register that nothing writes before it is read
      // (or that a division by zero leaves alone) must read 0 in the circuit too.
      e->SetProperty(1, 1);
      AddCorpusText(e.Get(), v.name, 10, 10);
      // Reset is not led into OA, so the register's R contact is removed.
      RemoveContactByName(e.Get(), "R");
      inScheme(s.Get(), "D_" + v.name, 15, 3 * k + 3, size, In);
      onCorpus(registers.Get(), "D_" + v.name, 2, 2 * k, size, In);
      // A register that no unit writes keeps its value: nothing drives its data input bus.
      SetContactNet(e.Get(), "D", (WriteStates(index).empty() ? "Q_" : "D_") + v.name, 0, size, 0);
      CDir d = IsBidirectional(v.address) ? Bi : Out;
      SetContactNet(e.Get(), "Q", "Q_" + v.name, 0, size, d.drive);
      inScheme(s.Get(), "Q_" + v.name, 22, 3 * k + 4, size, d);
      onCorpus(registers.Get(), "Q_" + v.name, 3, k, size, d);
      inScheme(s.Get(), "C_" + v.name, 15, 3 * k + 5, 1, In);
      onCorpus(registers.Get(), "C_" + v.name, 2, 2 * k - 1, 1, In);
      // The C_ line reaches the register's C contact through a flip-flop rather than directly. The
      // flip-flop shares the register's row, 4k + 3.
      PlaceFlipFlop(registers.Get(), 2, 4 * k + 3, "C_" + v.name, 1, e.Get(), "C", 3);
      k++;
    }
    // Input lines continue below the registers' contacts. After two registers k is 3: the last D_
    // contact is on row 4 and the first input goes to 2 * 3 + 0 - 1 = 5.
    int j = 0;
    for (const SVar& v : vars) {
      if (!IsInput(v.address)) continue;
      inScheme(s.Get(), "Q_" + v.name, 15, 3 * k + j + 3, int(v.size), In);
      onCorpus(registers.Get(), "Q_" + v.name, 2, 2 * k + j - 1, int(v.size), In);
      j++;
    }
    MoveCorpus(registers.Get(), 10, 3, 7, 2 * k + j + 1);
    s->Refresh();
    advance();
    // Kept for placing Executive Devices. Registers starts at row 3 and is r + 1 high, so the next
    // corpus can start at r + 4.
    int r = 2 * k + j;

    Ref<IScheme> x = schemeOf(executive.Get(), "Executive devices");
    // Row 0 on both sides is left for C$Y and C$X, which are added after the loop.
    int ea = 1, eb = 1;
    for (const SVar& v : vars) {
      int size = int(v.size);
      onCorpus(executive.Get(), "Q_" + v.name, 2, ea++, size, In);
      // ea has already been incremented by the line above. The first variable therefore gets 2 * 2
      // + 1 = 5, clear of C$Y on row 3; eb works the same way on the right.
      inScheme(x.Get(), "Q_" + v.name, 30, 2 * ea + 1, size, In);
      // Every variable can be read by the executive devices, but only those with a register have a
      // D_ line to be written through.
      if (!IsInput(v.address)) {
        onCorpus(executive.Get(), "D_" + v.name, 3, eb++, size, Out);
        inScheme(x.Get(), "D_" + v.name, 39, 2 * eb + 1, size, Out);
      }
    }
    MoveCorpus(executive.Get(), 10, r + 4, 7, ea + 1);
    onCorpus(executive.Get(), "C$Y", 2, 0, states, In);
    onCorpus(executive.Get(), "C$X", 3, 0, conditions, Out);
    inScheme(x.Get(), "C$Y", 30, 3, states, In);
    inScheme(x.Get(), "C$X", 39, 3, conditions, Out);
    x->Refresh();
    advance();
  }

  Ref<IScheme> w = schemeOf(writeControl.Get(), "Write control");
  int c = 0;
  for (const SVar& v : vars) {
    if (IsInput(v.address)) continue;
    // BuildWriteControl later looks these contacts up by name inside the scheme, so the C_ prefix
    // must stay the same in both methods.
    onCorpus(writeControl.Get(), "C_" + v.name, 3, c, 1, Out);
    inScheme(w.Get(), "C_" + v.name, 20, 2 * c + 1, 1, Out);
    c++;
  }
  MoveCorpus(writeControl.Get(), 22, 3, 7, c);
  onCorpus(writeControl.Get(), "C$Y", 2, 2, states, In);
  inScheme(w.Get(), "C$Y", 2, 5, states, In);
  for (IScheme* s : {w.Get(), topScheme.Get(), oaScheme.Get(), caScheme.Get()}) {
    s->Refresh();
    advance();
  }
  Ui().ProgressVisible(false);
}

// Drives each register's C_ line from the states that write it. No writer gives the constant net
// C_0, one writer gives that state's line directly, and two or more go through an OR gate.
// BuildCorpora must have run, since the C_ ports are searched for and a missing one throws.
void CGenerator::BuildWriteControl() {
  Ref<IScheme> scheme;
  writeControl->GetScheme(scheme.Out());
  if (!scheme) throw Seqtor_Error(CantGetScheme, "Write control");
  int c = 0;
  bool zero = false;
  for (size_t i = 0; i < vars.size(); i++) {
    const SVar& v = vars[i];
    if (IsInput(v.address)) continue;
    // Counted before the cases split, so a register without a gate still uses up a slot and the
    // gates keep the vertical order of the ports.
    c++;
    std::vector<int32_t> list = WriteStates(i);
    if (list.size() < 2) {
      Ref<IContact> contact;
      scheme->FindContact(("C_" + v.name).c_str(), contact.Out());
      if (!contact) throw Seqtor_Error(CantFindContact, "C_" + v.name);
      // A register that no unit writes is never enabled; its enable is tied low on purpose.
      contact->SetNet(list.empty() ? "C_0" : StateLine(list[0]).c_str());
      // One constant element serves all registers without a writer, so the loop only notes that it
      // is needed.
      zero = zero || list.empty();
      continue;
    }
    Ref<ICorpus> gate;
    scheme->AddLibraryCorpus("Standard.prj", "Logic\\OR\\ORu8", gate.Out());
    if (!gate) throw Seqtor_Error(CantAddCorpus, "Logic\\OR\\ORu8");
    MoveCorpus(gate.Get(), 14, 2 * c + 1, 0, 0);
    Link lines;
    for (int32_t s : list) lines.Add(StateLine(s));
    Ref<IContact> a = FindContact(gate.Get(), "A");
    // The width must equal the number of nets joined in lines: writers 1 and 4 give C$Y[1] and
    // C$Y[4] on a contact two wide.
    a->SetWidth(int(list.size()));
    a->SetNet(lines.Text().c_str());
    a.Reset();
    FindContact(gate.Get(), "O")->SetNet(("C_" + v.name).c_str());
  }
  if (zero) {
    Ref<ICorpus> e = PlaceElement(writeControl.Get(), "Constants\\0", 14, 1);
    SetContactNet(e.Get(), "O1", "C_0", 0, 1, 0);
  }
  scheme->Refresh();
}

// Builds the automaton with one memory element per state. For each state it collects every net
// that can start it, feeds them to D, and takes the state line from Q, so several states can be
// active at once when threads run. With two or more calls and at least one return state, a return
// stack is added at the end.
void CGenerator::BuildControlAutomaton() {
  ICorpus* holder = ca.Get();
  const int states = int(stateLinks.size());
  row = 14;
  Ui().ProgressRange(0, states - 1);
  Ui().ProgressPosition(0);
  Ui().ProgressVisible(true);

  {
    // This extra element, fed by a constant 1, supplies NULL_STATE, the net that starts state 0
    // without any link leading to it.
    Ref<ICorpus> one = PlaceElement(holder, "Constants\\1", 5, 10);
    SetContactNet(one.Get(), "O1", "C_1", 0, 1, 0);
    Ref<ICorpus> t0 = PlaceElement(holder, "Memory\\T", 10, 10);
    t0->SetProperty(1, 1);
    SetContactNet(t0.Get(), "D", "C_1", 0, 1, 0);
    SetContactNet(t0.Get(), "C", "CLK", 2, 1, 0);
    SetContactNet(t0.Get(), "R", "Reset", 0, 1, 0);
    SetContactNet(t0.Get(), "Q", "NULL_STATE", 1, 1, 0);
  }

  for (int i = 0; i < states; i++) {
    Ui().ProgressPosition(i);
    Link n;
    int k = 0;
    auto add = [&](const std::string& net) {
      n.Add(net);
      k++;
    };
    if (i == 0) add("NULL_STATE");
    // Links are stored by source state, so finding the predecessors of state i takes a scan over
    // all of them.
    for (int l = 0; l < states; l++) {
      const StateLink& link = stateLinks[size_t(l)];
      // Target -1 marks an unconditional step, started by the source's own state line. Otherwise a
      // condition owns two neighbouring C$X lines: with Condition 4, C$X[4] starts Target and
      // C$X[5] starts Next. The source's state line is not joined in here, so the C$X line alone
      // starts the state.
      if (link.Target == -1) {
        if (link.Next == i) add(StateLine(l));
      } else {
        if (link.Target == i) add("C$X[" + std::to_string(link.Condition) + "]");
        if (link.Next == i) add("C$X[" + std::to_string(link.Condition + 1) + "]");
      }
      // A thread's first state is started by the same state line as the ordinary successor, which
      // makes the branches run in parallel.
      for (int32_t t : link.Threads)
        if (t == i) add(StateLine(l));
    }
    // With a single call the place to return to is known, so the return states lead straight to it
    // and no stack is needed.
    if (calls.size() == 1) {
      if (calls[0].Return == i)
        for (int32_t r : returns) add(StateLine(r));
    } else {
      // Stack bits are numbered downwards in the order of calls: of three calls, the first returns
      // on STACK[2] and the last on STACK[0]. The stored word is built from calls in the same
      // order, so the two must be changed together.
      int j = int(calls.size()) - 1;
      for (const CallInfo& call : calls) {
        if (call.Return == i) add("STACK[" + std::to_string(j) + "]");
        j--;
      }
    }
    // A state with a Shared list waits for other states. Its stop net is fed back as one more
    // source of its own D input.
    const std::vector<int32_t>& shared = stateLinks[size_t(i)].Shared;
    if (!shared.empty()) add("stop" + std::to_string(i));

    Ref<ICorpus> t = PlaceElement(holder, "Memory\\T", 10, row);
    t->SetProperty(1, 0);
    {
      Ref<IContact> d = FindContact(t.Get(), "D");
      if (k == 1) d->SetNet(n.Text().c_str());
    }
    if (k != 1) PlaceOrInput(holder, 20, row, n.Text(), k, t.Get(), "D");
    // A waiting state's element drives a private net instead of its state line. For state 7, Q
    // drives C7, and C$Y[7] comes from the gate below, so units triggered by C$Y[7] do not see the
    // waiting.
    std::string q = shared.empty() ? StateLine(i) : "C" + std::to_string(i);
    SetContactNet(t.Get(), "Q", q, 0, 1, 0);
    SetContactNet(t.Get(), "C", "CLK", 2, 1, 0);
    SetContactNet(t.Get(), "R", "Reset", 0, 1, 0);

    // The first gate combines C7 with the shared state lines into C$Y[7]; the second combines
    // C$Y[7] with C7 into stop7, which returns to the D input of state 7.
    if (!shared.empty()) {
      row += 4;
      Ref<ICorpus> g = PlaceElement(holder, "Logic\\AND\\AND2", 15, row);
      SetContactNet(g.Get(), "O", StateLine(i), 0, 1, 0);
      SetContactNet(g.Get(), "B", "C" + std::to_string(i), 0, 1, 0);
      Link s;
      for (int32_t st : shared) s.Add(StateLine(st));
      int m = int(shared.size());
      if (m < 2)
        SetContactNet(g.Get(), "A", s.Text(), 0, 1, 0);
      else
        PlaceOrInput(holder, 10, row, s.Text(), m, g.Get(), "A");
      // Set after the wiring, so it applies to contact A whether it was connected directly or
      // through PlaceOrInput.
      FindContact(g.Get(), "A")->SetSignalType(5);
      row += 2;
      Ref<ICorpus> g2 = PlaceElement(holder, "Logic\\AND\\AND2", 15, row);
      SetContactNet(g2.Get(), "A", StateLine(i), 1, 1, 0);
      SetContactNet(g2.Get(), "O", "stop" + std::to_string(i), 0, 1, 0);
      SetContactNet(g2.Get(), "B", "C" + std::to_string(i), 0, 1, 0);
    }
    row += 4;
  }

  // The stack stores one bit per call rather than a state number: the word written is the set of
  // call state lines, and on return it comes back as STACK, whose bits start the Return states.
  if (calls.size() >= 2 && !returns.empty()) {
    Link callLines, retLines;
    for (const CallInfo& c : calls) callLines.Add(StateLine(c.State));
    for (int32_t r : returns) retLines.Add(StateLine(r));
    const std::string& CALLS = callLines.Text();
    const std::string& RETS = retLines.Text();
    int nc = int(calls.size()), nr = int(returns.size());

    Ref<ICorpus> ram = PlaceElement(holder, "Memory\\RAM", 35, 14);
    RemoveContactByName(ram.Get(), "R/W");
    RemoveContactByName(ram.Get(), "CS");
    SetContactNet(ram.Get(), "DI", CALLS, 0, nc, 0);
    SetContactNet(ram.Get(), "DO", "STACK", 0, nc, 0);
    AddCorpusContact(ram.Get(), "RD", 2, 2, 1, 0, 0, nullptr, 0);
    if (nr == 1)
      SetContactNet(ram.Get(), "RD", RETS, 0, 1, 0);
    else
      PlaceOrInput(holder, 30, 16, RETS, nr, ram.Get(), "RD");
    AddCorpusContact(ram.Get(), "WR", 2, 3, 1, 2, 0, nullptr, 0);
    PlaceFlipFlop(holder, 30, 17, CALLS, nc, ram.Get(), "WR", 3);
    Ref<IContact> address = FindContact(ram.Get(), "A");
    // Two address bits give four words, which bounds the depth of nested calls. The counter's Q
    // below has to keep the same width.
    address->SetWidth(2);
    Ref<IContact> dataOut = FindContact(ram.Get(), "DO");

    Ref<ICorpus> ms = PlaceElement(holder, "Another\\MS & DMS\\MSb8x2", 35, 9);
    if (nr == 1)
      SetContactNet(ms.Get(), "A", RETS, 0, 1, 0);
    else
      PlaceOrInput(holder, 30, 11, RETS, nr, ms.Get(), "A");
    // X0 needs a full word of zeros, so C_0 is repeated once per call. The multiplexer thus puts
    // either zeros or the RAM word on STACK, selected by the return lines, and a stored word does
    // not start a state outside a return.
    Link zeros;
    for (int i = 0; i < nc; i++) zeros.Add("C_0");
    SetContactNet(ms.Get(), "X0", zeros.Text(), 0, nc, 0);
    {
      Ref<IContact> x1 = FindContact(ms.Get(), "X1");
      JoinByNewNet(x1.Get(), dataOut.Get(), nullptr, false, 0);
      x1->SetWidth(nc);
    }
    SetContactNet(ms.Get(), "Y", "STACK", 0, nc, 0);
    // C_0 is driven here for the scheme of CA; the net of that name in Write Control has its own
    // constant.
    Ref<ICorpus> zero = PlaceElement(holder, "Constants\\0", 5, 9);
    SetContactNet(zero.Get(), "O1", "C_0", 0, 1, 0);

    // The counter is the stack pointer: call lines feed P, return lines feed M, both through
    // flip-flops, and Q becomes the RAM address. Reset is wired to R.
    Ref<ICorpus> ct = PlaceElement(holder, "Memory\\CT", 35, 20);
    for (const char* name : {"D", "C", "L", "O"}) RemoveContactByName(ct.Get(), name);
    SetContactNet(ct.Get(), "R", "Reset", 0, 1, 0);
    PlaceFlipFlop(holder, 30, 20, CALLS, nc, ct.Get(), "P", 2);
    PlaceFlipFlop(holder, 30, 23, RETS, nr, ct.Get(), "M", 3);
    FindContact(ct.Get(), "M")->SetSignalType(0);
    Ref<IContact> counter = FindContact(ct.Get(), "Q");
    counter->SetWidth(2);
    JoinByNewNet(address.Get(), counter.Get(), nullptr, false, 0);
    calls.clear();
    returns.clear();
  }
  Ui().ProgressVisible(false);
  RefreshScheme(holder);
  threads.clear();
}

}  // namespace seqtor::scheme
