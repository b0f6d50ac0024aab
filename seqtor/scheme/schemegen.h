#pragma once
// The scheme generator: turns a translated Seqtor program into the gate-level scheme of an automaton that
// executes it, drawn through the schematic editor's interfaces. Headless: everything the user sees goes
// through CGenUi, so the plug-in shows boxes and a progress window and the tests record the texts.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "schematic/editorapi.h"
#include "seqtor/seqimages.h"

namespace seqtor::scheme {

using schematic::IContact;
using schematic::ICorpus;
using schematic::ICorpusParameter;
using schematic::ICorpusText;
using schematic::IDesigner;
using schematic::IScheme;

enum Seqtor_Error_Type : int8_t {
  CantGetScheme = 1,
  CantAddText = 2,
  CantAddCorpus = 3,
  CantFindContact = 4,
  CantAddContact = 5,
  IncorrectData = 6,
  NotSynthesable = 7,
  HexNotLoaded = 8,
  NotImplemented = 9,
  UnknownExtension = 10,
};

// The failure of a generation step: a code and, where it helps, what failed.
class Seqtor_Error {
 public:
  explicit Seqtor_Error(int8_t code, std::string detail = {}) : Code(code), Detail(std::move(detail)) {}
  // The text the user sees: the code's text, then " (detail)" when there is a detail.
  std::string Text() const;

  int8_t Code;
  std::string Detail;
};

// What a generation shows the user. The default shows nothing.
class CGenUi {
 public:
  virtual ~CGenUi() = default;
  virtual void ShowError(const std::string& text) { (void)text; }
  // A generation opens and closes the progress display around its steps.
  virtual void Begin() {}
  virtual void End() {}
  virtual void Step(const char* text) { (void)text; }
  virtual void ProgressRange(int min, int max) { (void)min, (void)max; }
  virtual void ProgressPosition(int position) { (void)position; }
  virtual void ProgressVisible(bool shown) { (void)shown; }
};

// Holds one reference to an editor object and gives it back when it goes out of scope, so that an error
// thrown halfway through a builder releases what the builder held.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~Ref() { Reset(); }
  void Reset() {
    if (T* p = p_) {
      p_ = nullptr;
      p->Release();
    }
  }
  // For an out-parameter: gives back what was held first.
  T** Out() {
    Reset();
    return &p_;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A comma-separated net list, most significant part first.
class Link {
 public:
  Link() = default;
  explicit Link(std::string text) : text_(std::move(text)) {}
  void Add(const std::string& name) {
    if (name.empty()) return;
    if (!text_.empty()) text_ += ',';
    text_ += name;
  }
  void Set(std::string text) { text_ = std::move(text); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class CGenerator;

// An operand as the builders see it: net texts of its bits.
class Operand {
 public:
  virtual std::string GetText(int32_t offset, int32_t width) = 0;
  virtual std::string GetLowText(int32_t n) = 0;
  virtual std::string GetHighText(int32_t n) = 0;
  virtual uint32_t GetVariable() = 0;
  virtual int32_t GetAddress() = 0;
  virtual int32_t GetVariableSize() = 0;
  virtual std::string GetPinText(const std::string& prefix, bool extend) = 0;
  virtual void AddRestOfVariable(std::string& list) = 0;

 protected:
  ~Operand() = default;
};

// A run of data cells named directly by an instruction.
class DirectOperand final : public Operand {
 public:
  DirectOperand(CGenerator& gen, int32_t address, int32_t size, bool isSigned);
  std::string GetText(int32_t offset, int32_t width) override;
  std::string GetLowText(int32_t n) override { return GetText(0, n); }
  std::string GetHighText(int32_t n) override;
  uint32_t GetVariable() override { return Variable; }
  int32_t GetAddress() override { return Address; }
  int32_t GetVariableSize() override;
  std::string GetPinText(const std::string& prefix, bool extend) override;
  void AddRestOfVariable(std::string& list) override;

  int32_t Address;
  int32_t Size;
  bool Signed;
  uint32_t Variable;

 private:
  const SVar* Var() const;
  std::string ConstantBit(int64_t cell);

  CGenerator& gen_;
};

using OperandPtr = std::shared_ptr<DirectOperand>;

// One bit of a net list: bit `index` of the bus `bus`, or, with index -1, a net of its own.
struct CBit {
  std::string bus;
  int32_t index = -1;
};

struct Operation {
  int32_t Code = 0;
  int32_t Count = 0;
  int32_t Target = -1;
  int32_t Shift = 0;
  int32_t Width = 0;
  OperandPtr Operand1, Operand2, Dest, Dest2;
  std::vector<int32_t> States;
};

struct StateLink {
  int32_t Next = -1;
  int32_t Target = -1;
  int32_t Condition = 0;
  std::vector<int32_t> Threads;
  std::vector<int32_t> Shared;
};

struct CallInfo {
  int32_t State = -1;
  int32_t Return = -1;
};

struct Resource {
  int32_t Entry = -1;
  Link Starters, Waiters;
  bool Flag = false;
};

constexpr uint32_t CodeWords = 65536;
constexpr int32_t AnalysedWords = 4096;
constexpr uint32_t EndWord = 0xFFFFFFFFu;
constexpr int32_t BuilderCodes = 78;  // codes 0..77 have an entry in the builder table

// The circuits that write the carry flag (cell 0) through their result buffer, as the instructions
// set it; and those that read it without writing it.
bool WritesCarryFlag(int32_t code);
bool ReadsCarryFlag(int32_t code);

// Appends "[high-low]" or "[bit]" for `count` bits from `low`; nothing when count < 1.
void AppendBitRange(std::string& text, int32_t low, int32_t count);
void AppendNet(std::string& text, const Link& link);
void PrependNet(std::string& text, const Link& link);
int CountCommas(const std::string& text);

// One generator lives as long as the plug-in: its counters keep growing across generations.
class CGenerator {
 public:
  CGenerator();
  CGenerator(const CGenerator&) = delete;
  CGenerator& operator=(const CGenerator&) = delete;

  void SetUi(CGenUi* ui) { ui_ = ui ? ui : &noUi_; }
  CGenUi& Ui() { return *ui_; }

  // ---- the five commands behind the exports; none lets an exception out ----
  void GenerateScheme(IDesigner* designer);
  uint32_t EraseScheme(IDesigner* designer);
  uint32_t MakeCorpus(IDesigner* designer);
  uint32_t Creator(IDesigner* designer);
  void ReportError(const Seqtor_Error& error);
  // Whether the last GenerateScheme stopped before the whole scheme was built.
  bool GenerationFailed = false;
  // What the editor window's buttons choose: 101 build, 102 clear, 103 add contacts; any other runs nothing.
  void RunEditorCommand(int result, IDesigner* designer);

  // ---- shared data ----
  bool IsInternal(uint32_t a) const { return a == 0 || regs.Holds(a); }
  bool IsInput(uint32_t a) const { return in.Holds(a); }
  bool IsOutput(uint32_t a) const { return out.Holds(a); }
  bool IsBidirectional(uint32_t a) const { return bi.Holds(a); }
  bool IsConstant(uint32_t a) const { return consts.Holds(a); }
  void ReleaseGenerationData();
  uint8_t DataCell(int64_t cell) const;  // a constant cell of the data image; 0 outside it
  // The index of the variable that holds the carry flag (cell 0), or the number of variables.
  uint32_t CarryVariable() const;
  // The states in which some unit writes variable `index` (a state may appear more than once).
  std::vector<int32_t> WriteStates(size_t index) const;
  uint32_t Word(int64_t offset) const;  // a code word; EndWord outside the code memory

  std::vector<SVar> vars;
  CSeqSegment regs, in, out, bi, consts;
  std::vector<uint32_t> code;
  std::vector<uint8_t> dataImage;
  std::string prefix;
  std::vector<int32_t> written;
  int32_t conditionCounter = 0;
  Ref<ICorpus> top, ca, oa, executive, writeControl, registers;

  // ---- program loading ----
  bool LoadProgram(IDesigner* designer);
  // The corpus the designer edits; null after the user was told why there is none.
  Ref<ICorpus> DesignerCorpus(IDesigner* designer);
  std::string ProjectIdPath(ICorpus* corpus);
  // Reads the three images of the program at `path` and analyses it.
  bool LoadImages(const std::string& path);
  // The variable table from an info image; false when the image is broken.
  bool TakeInfo(const uint8_t* info, size_t length);

  // ---- program-flow analysis ----
  void BuildStates();
  void LinkSharedOperations();
  void DecodeOperation(int32_t& offset, Operation& o);
  OperandPtr MakeOperand(int32_t& offset, bool indexed, bool isSigned);
  bool IsJumpAt(int32_t& offset, int32_t& target) const;
  int32_t SkipEmptyJumps(int32_t offset);
  int32_t StateOfOffset(int32_t offset);
  void CloseState(int32_t next, int32_t target);
  void AddThreadSignal(int32_t entry, bool starting);
  void AddSharedState(int32_t state, int32_t other);
  bool OperandsEqual(const OperandPtr& x, const OperandPtr& y, int32_t width) const;

  std::vector<StateLink> stateLinks;
  std::vector<Operation> operations;
  std::vector<CallInfo> calls;
  std::vector<int32_t> returns;
  std::vector<Resource> threads;
  std::vector<int32_t> stateTable;
  std::vector<int32_t> branchTargets;
  std::vector<int32_t> startedThreads;

  // ---- placement and wiring ----
  Ref<ICorpus> PlaceElement(ICorpus* holder, const char* path, int x, int y);
  void MoveCorpus(ICorpus* corpus, int x, int y, int width, int height);
  Ref<IContact> FindContact(ICorpus* corpus, const std::string& name, const char* detail = nullptr);
  void SetContactNet(ICorpus* corpus, const std::string& name, const std::string& net, int kind, int width, int drive);
  void SetContactWidth(ICorpus* corpus, const std::string& name, int width);
  void RemoveContactByName(ICorpus* corpus, const std::string& name);
  void MarkInverted(ICorpus* corpus, const std::string& name);
  void JoinByNewNet(IContact* first, IContact* second, IContact* third, bool extend, int range);
  void ConnectContacts(ICorpus* a, const std::string& nameA, ICorpus* b, const std::string& nameB, bool extend,
                       int width);
  void JoinThree(IContact* a, IContact* b, IContact* c);
  void JoinThreeByName(ICorpus* a, const std::string& na, ICorpus* b, const std::string& nb, ICorpus* c,
                       const std::string& nc);
  void ConnectOperand(ICorpus* corpus, const std::string& name, const std::string& prefix, Operand& operand,
                      bool inverted, const char* suffix = nullptr, IContact* contact = nullptr, int extra = 0);
  void ConnectResult(ICorpus* corpus, const std::string& output, const char* second = nullptr);
  void AddCorpusContact(ICorpus* corpus, const std::string& name, int x, int y, int width, int kind, int direction,
                        const char* net, int drive);
  void AddSchemeContact(IScheme* scheme, const std::string& name, int x, int y, int width, int kind, int direction,
                        int shape, int orientation, const char* net, int drive);
  void AddCorpusText(ICorpus* corpus, const std::string& text, int x, int y);
  void PlaceOrInput(ICorpus* holder, int x, int y, const std::string& net, int width, ICorpus* target,
                    const std::string& targetName);
  void PlaceFlipFlop(ICorpus* holder, int x, int y, const std::string& net, int count, ICorpus* other,
                     const std::string& otherName, int clockType);
  void RefreshScheme(ICorpus* corpus);
  std::string NewNet() { return "I_" + std::to_string(netCounter++); }

  int32_t netCounter = 0, constNetCounter = 0, controlOrCounter = 0, rotatorCounter = 0;

  // ---- the steps after loading ----
  void MakeCorpusOutline(ICorpus* corpus, bool generation);
  void BuildCorpora(IDesigner* designer);
  void BuildOperationalPart();
  void BuildWriteControl();
  void BuildControlAutomaton();

  // ---- operational-part builders and their shared state ----
  void BuildOperation(Operation& o);  // the control net, then the builder its code selects
  void MakeControlNet();
  void PlaceResultBuffer();
  void PlaceDoubleResultBuffer();
  void ClipSourceWidths();
  void ConnectResultNets(const std::string& net);

  Operation* op = nullptr;
  int32_t row = 0;
  std::string controlNet;
  Ref<IContact> resultInput;
  bool c0Used = false, c1Used = false;

 private:
  Operation& Op();
  void StartRegisterWrite();  // Width from Dest, clipped sources, result buffer
  void BuildMoveConstLogic();
  void BuildAdder();
  void BuildConstantShift();
  void BuildShld();
  // Bit i of a source as its register or constant gives it; a net "C_0" (marked used).
  CBit SourceBit(DirectOperand& a, int64_t i);
  CBit Zero();
  // The d result bits (least significant first) of a single shift or rotation of `a` by k, and the
  // carry flag it leaves.
  std::vector<CBit> ShiftedBits(int32_t code, DirectOperand& a, uint64_t k, int32_t d, CBit& carry);
  // Gives the result input the carry flag's bit in front of the destination's bits.
  void ConnectCarryResult(const std::string& bits, const std::string& carry);
  void BuildRolv();
  void BuildShiftV();
  void BuildMulDiv();
  void MagnitudeWiring(ICorpus* xorGate, ICorpus* sum, DirectOperand& source);
  // A two-input gate at (15, row) on two one-bit nets, each plain (0) or inverted (1); its output net.
  std::string Gate(const char* path, const std::string& a, int kindA, const std::string& b, int kindB);
  void BuildCondition();
  void GateCondition(IContact* condition, int polarity);
  void GateConditionNet(const std::string& net, int polarity);
  void GateNamedOutput(ICorpus* element, const std::string& name, int polarity);
  void Compare(const std::string& c, int polarity, DirectOperand& a, DirectOperand& b, bool asSigned);
  void Equality(int polarity);
  void ZeroOrParity(const char* path, int polarity);
  int32_t ConditionNumber();
  DirectOperand& Need(const OperandPtr& operand);

  CGenUi noUi_;
  CGenUi* ui_ = &noUi_;
};

}  // namespace seqtor::scheme
