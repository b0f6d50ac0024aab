// The Seqtor model as a block of a schematic editor, driven through Seqtor_Init by a scriptable
// fake editor: contacts with value texts the test sets, memories that log what the model writes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "seqtor/formsSeqtor.h"
#include "seqtor/modelapi.h"

// Named, so that the helpers stay apart from those of the other files of a batched build.
namespace seqtor_editormodel_test {

using namespace seqtor;

const std::string PluginPath = std::string(TARLIN_DIST_DIR) + "/Devices/Seqtor.so";

// n counts operands, not words: INC passes 1 though an address and a size follow, MOV passes 2 and
// has four words behind it.
uint32_t Word(uint32_t opcode, uint32_t n) { return opcode | n << SeqCountShift; }

// One class plays two roles, told apart by bytes: filled, it is a memory addressed from 0; empty,
// a register whose content is value. A register shares the log of the memory that made it.
struct CFakeMemory final : IModelMemory {
  std::string name;
  uint32_t totalBits = 0, width = 0, flags = 0;
  std::vector<uint8_t> bytes;
  uint32_t value = 0;  // a register's value
  std::vector<std::string>* log = nullptr;
  std::unique_ptr<CFakeMemory> reg;
  std::string pointer;

  void AddRegister(const char* n, int32_t, int32_t bits, int32_t, int32_t w, int32_t, IModelMemory** out) override {
    reg = std::make_unique<CFakeMemory>();
    reg->name = n;
    reg->totalBits = uint32_t(bits), reg->width = uint32_t(w);
    reg->log = log;
    *out = reg.get();
  }
  uint32_t* GetData() override { return &value; }
  // Offset and count are in bits here but in bytes in Write: the four one-byte cells of "a" from
  // cell 8 log as "read 64/32" and as "write 8/4".
  void BeforeRead(uint32_t bitOffset, uint32_t bitCount, const uint8_t*) override {
    log->push_back(name + " read " + std::to_string(bitOffset) + "/" + std::to_string(bitCount));
  }
  void Write(uint32_t offset, uint32_t count, const void* source) override {
    if (bytes.empty()) {  // a register
      std::memcpy(&value, source, 4);
      log->push_back(name + "=" + std::to_string(value));
      return;
    }
    // Summed in 64 bits, so a large offset cannot wrap and pass; on failure the function returns
    // before memcpy runs.
    ASSERT_LE(uint64_t(offset) + count, bytes.size());
    std::memcpy(bytes.data() + offset, source, count);
    if (count < 64) log->push_back(name + " write " + std::to_string(offset) + "/" + std::to_string(count));
  }
  void ReadAll(void* destination) override { std::memcpy(destination, bytes.data(), bytes.size()); }
  void SetPointerName(const char* n) override { pointer = n; }
};

// Records in call order what the model asks of its host; the lists grow until a test clears them.
struct CFakeEditor final : IModelHost {
  struct CPin {
    intptr_t handle;
    char value[64];
  };
  std::map<std::string, CPin> pins;
  std::map<std::string, std::unique_ptr<CFakeMemory>> memories;
  std::vector<std::string> memoryOrder, errors, drives, log;
  std::string projectPath, fileSrc;
  bool hasFileSrc = false;

  void Pin(const std::string& name, const char* value) {
    auto it = pins.find(name);
    // Handles start at 1 because FindContact returns 0 for a missing contact. Rewriting the same
    // buffer keeps pointers from GetContactValue current.
    if (it == pins.end()) it = pins.emplace(name, CPin{intptr_t(pins.size() + 1), {}}).first;
    std::snprintf(it->second.value, sizeof it->second.value, "%s", value);  // updated in place
  }
  const char* Value(const std::string& name) { return pins.at(name).value; }

  void ReportError(int32_t code, const char* text) override { errors.push_back(std::to_string(code) + " " + text); }
  void GetParameterValue(const char* name, const char** value, int32_t* found) override {
    *found = hasFileSrc && std::string(name) == "File,src";
    *value = *found ? fileSrc.c_str() : nullptr;
  }
  intptr_t FindContact(const char* name) override {
    auto it = pins.find(name);
    return it == pins.end() ? 0 : it->second.handle;
  }
  const char* GetContactValue(intptr_t h) override {
    for (auto& [n, p] : pins)
      if (p.handle == h) return p.value;
    return nullptr;
  }
  void SetContactValue(intptr_t h, const char* text) override {
    for (auto& [n, p] : pins)
      if (p.handle == h) {
        // Recorded even when the text stays the same, so an empty list proves that no contact was
        // driven.
        drives.push_back(n + "=" + text);
        std::snprintf(p.value, sizeof p.value, "%s", text);
      }
  }
  const char* GetProjectPath() override { return projectPath.c_str(); }
  void CreateMemory(const char* name, uint32_t totalBits, int32_t, uint32_t width, uint32_t flags,
                    IModelMemory** out) override {
    auto m = std::make_unique<CFakeMemory>();
    m->name = name, m->totalBits = totalBits, m->width = width, m->flags = flags;
    m->bytes.assign(totalBits / 8, 0);
    m->log = &log;
    memoryOrder.push_back(std::string(name) + " " + std::to_string(totalBits) + " " + std::to_string(width) + " " +
                          std::to_string(flags));
    *out = m.get();
    memories[name] = std::move(m);
  }

  CFakeMemory& Memory(const std::string& name) { return *memories.at(name); }
  uint32_t& Pc() { return Memory("PC Memory").reg->value; }
  // Head (registers, inputs, outputs, bidirectional, constants, arrays) and the variable list.
  void Info(std::vector<uint32_t> head, std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> vars) {
    // Low byte first: twelve head words fill 48 bytes, then each variable is its name, a zero
    // byte, address and size, so "a" takes 1 + 1 + 4 + 4 = 10 bytes.
    std::vector<uint8_t>& b = Memory("%Info memory").bytes;
    size_t at = 0;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; i++) b[at++] = uint8_t(v >> (8 * i));
    };
    for (uint32_t v : head) put(v);
    for (auto& v : vars) {
      std::memcpy(&b[at], v.first.c_str(), v.first.size() + 1);
      at += v.first.size() + 1;
      put(v.second.first);
      put(v.second.second);
    }
    // The empty name closing the list matters when a shorter list overwrites a longer one: three
    // one-letter variables end at 48 + 30 = 78, where the "r" from Standard still stands.
    b[at] = 0;
  }
  void Code(std::vector<uint32_t> words) { std::memcpy(Memory("Code").bytes.data(), words.data(), words.size() * 4); }
};

struct CCallback final : IStepCallback {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  int32_t answer = 0;
  int32_t BeforeStep(uint32_t cookie, uint32_t kind) override {
    calls.push_back({cookie, kind});
    return answer;
  }
};

// Order matters: Create makes the model and its memories, the test fills them and sets the
// contacts, then Init reads them. editor is a member, so it outlives the Release in TearDown.
class SeqtorEditorModel : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = dlopen(PluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    init = reinterpret_cast<SeqtorInitFunction>(dlsym(lib, "Seqtor_Init"));
    ASSERT_NE(init, nullptr);
  }
  void TearDown() override {
    if (model) model->Release();
  }
  // A model on the fake editor; the test fills memories and contacts before calling Init.
  void Create(int32_t mode = 0) {
    IModelHost* host = &editor;
    // The AddRef after this brings the count to 1, the reference that TearDown gives back.
    model = *init(&host, mode);
    model->AddRef();
  }
  // Inputs "a" (4 bits at cell 8), output "y" (4 bits at 16), bidirectional "p" (4 bits at 24),
  // register "r" (cell 40) and the program given.
  void Standard(std::vector<uint32_t> code) {
    // "r" lies outside the input, output and bidirectional segments, so Init does not ask for a
    // contact of that name.
    Create();
    editor.Info({32, 8, 8, 4, 16, 4, 24, 4, 0, 0, 0, 0},
                {{"a", {8, 4}}, {"y", {16, 4}}, {"p", {24, 4}}, {"r", {40, 4}}});
    editor.Code(std::move(code));
    editor.Pin("CLK", "0");
    editor.Pin("Reset", "0");
    editor.Pin("a", "0000");
    editor.Pin("y", "0000");
    editor.Pin("p", "1111");
  }
  // Both Clock calls are needed: the first shows the model the 1, the second the fall on which an
  // instruction runs.
  void Edge() {
    editor.Pin("CLK", "1");
    model->Clock();
    editor.Pin("CLK", "0");
    model->Clock();
  }

  void* lib = nullptr;
  SeqtorInitFunction init = nullptr;
  CFakeEditor editor;
  IModel* model = nullptr;
};

TEST_F(SeqtorEditorModel, CreatesItsMemoriesAndAnswersTheConstantOperations) {
  Create();
  // Name, bits, width, flags: 524288 bits at 8 make 65536 cells, 2097152 at 32 make 65536 code
  // words.
  EXPECT_EQ(editor.memoryOrder, (std::vector<std::string>{"Data 524288 8 2819", "Code 2097152 32 4867",
                                                          "PC Memory 32 32 3843", "%Info memory 524288 8 3331"}));
  EXPECT_EQ(editor.Memory("Code").pointer, "PC");
  ASSERT_NE(editor.Memory("PC Memory").reg, nullptr);
  EXPECT_EQ(editor.Memory("PC Memory").reg->name, "PC");
  EXPECT_EQ(model->ModelKind(), 1);
  EXPECT_EQ(model->Enabled(), 1);
  EXPECT_EQ(model->InterfaceVersion(), 20);
  EXPECT_EQ(model->TimeLimit(), -1);
  EXPECT_EQ(model->MaxLineLength(), 128);
  EXPECT_EQ(model->CodeWidth(), 32);
  uint32_t word = 2u << 14;
  EXPECT_EQ(model->OperandCount(&word), 3);
  uint32_t code[] = {Word(opInc, 1), 100, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  char* line = nullptr;
  EXPECT_EQ(model->Disassemble(code, &line), 3);
  EXPECT_STREQ(line, "INC  100");

  void* face = nullptr;
  GUID other = IID_ProcessorModel;
  other.Data4[7] ^= 1;
  EXPECT_EQ(model->QueryInterface(&other, &face), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
  ASSERT_EQ(model->QueryInterface(&IID_ProcessorModel, &face), S_OK);
  auto* proc = static_cast<IProcessorModel*>(face);
  CCallback callback;
  EXPECT_EQ(proc->SetStepCallback(&callback), 0);
  // One reference from Create and one from the successful query make 3 with this AddRef; the
  // refused query must not have counted.
  EXPECT_EQ(proc->AddRef(), 3u);
  EXPECT_EQ(proc->Release(), 2u);
  EXPECT_EQ(proc->Release(), 1u);
}

TEST_F(SeqtorEditorModel, OneInstructionPerFallingEdgeOfClk) {
  // MOV a -> y; INC y; JMP 5.
  Standard({Word(opMov, 2), 8, 4, 16, 4, Word(opInc, 1), 16, 4, Word(opJmp, 1), 5});
  editor.Pin("a", "1U01");  // "U" reads as 0
  // The result is the number of variables listed, here a, y, p and r, or 0 on failure.
  EXPECT_EQ(model->Init(), 4);
  EXPECT_TRUE(editor.errors.empty());
  EXPECT_EQ(model->InstructionCount(), 0u);

  model->Clock();  // CLK still 0
  editor.Pin("CLK", "1");
  model->Clock();  // rising edge: nothing runs
  EXPECT_EQ(model->InstructionCount(), 0u);
  EXPECT_EQ(model->TakeStepped(), 0);
  editor.log.clear();
  editor.Pin("CLK", "0");
  model->Clock();
  EXPECT_EQ(model->InstructionCount(), 1u);
  EXPECT_EQ(editor.drives, std::vector<std::string>{"y=1001"});
  // The inputs (and the bidirectional p) reached the data memory before the step, which read a and
  // wrote y and the carry flag.
  EXPECT_EQ(editor.log, (std::vector<std::string>{"Data write 8/4", "Data write 24/4", "Data read 64/32",
                                                  "Data read 128/32", "Data write 16/4", "Data write 0/1", "PC=5"}));
  EXPECT_EQ(editor.Pc(), 5u);
  EXPECT_EQ(model->TakeStepped(), 1);
  // Reading the flag clears it, so one step is reported once.
  EXPECT_EQ(model->TakeStepped(), 0);

  // Words 5 to 7 hold INC and 8 to 9 JMP 5: this edge counts 1001 up to 1010, the next one jumps
  // from 8 back to 5.
  Edge();
  EXPECT_EQ(editor.drives.back(), "y=1010");
  editor.drives.clear();
  Edge();  // JMP: y unchanged, not driven again
  EXPECT_TRUE(editor.drives.empty());
  EXPECT_EQ(editor.Pc(), 5u);
  EXPECT_EQ(model->InstructionCount(), 3u);

  // The editor may move the instruction pointer between edges through the "PC" register.
  editor.Pc() = 0;
  editor.Pin("a", "0011");
  Edge();
  EXPECT_EQ(editor.drives, std::vector<std::string>{"y=0011"});
}

TEST_F(SeqtorEditorModel, UnknownOnClkCancelsTheEdgeAndResetHoldsTheProgram) {
  Standard({Word(opInc, 1), 16, 4, Word(opJmp, 1), 0});
  ASSERT_EQ(model->Init(), 4);
  // A fall from "U" is no edge, and a "U" between 1 and 0 cancels the one the 1 had prepared. The
  // Edge after the loop proves that the model still steps.
  const char* sequences[][3] = {{"U", "0", "0"}, {"1", "U", "0"}};
  for (auto& seq : sequences) {
    for (const char* c : seq) {
      editor.Pin("CLK", c);
      model->Clock();
    }
    EXPECT_EQ(model->InstructionCount(), 0u) << seq[0] << seq[1] << seq[2];
  }
  Edge();
  EXPECT_EQ(model->InstructionCount(), 1u);
  // The first INC left PC at 3; Reset brings it to 0 and holds it there over three edges. The data
  // stay: y was 0001, and the next INC makes 0010.
  editor.Pin("Reset", "1");
  for (int i = 0; i < 3; i++) Edge();
  EXPECT_EQ(model->InstructionCount(), 1u);
  EXPECT_EQ(editor.Pc(), 0u);
  editor.Pin("Reset", "0");
  Edge();
  EXPECT_EQ(model->InstructionCount(), 2u);
  EXPECT_EQ(editor.Value("y"), std::string("0010"));
}

TEST_F(SeqtorEditorModel, StepCallbackCanHoldTheStepWithTheEdgeArmed) {
  Standard({Word(opInc, 1), 16, 4, Word(opJmp, 1), 0});
  ASSERT_EQ(model->Init(), 4);
  CCallback callback;
  callback.answer = 1;
  model->SetCookie(77);
  model->SetStepCallback(&callback);
  Edge();
  EXPECT_EQ(model->InstructionCount(), 0u);
  // The held edge stays pending, so calls to Clock repeat the question without a new rise of CLK
  // until the callback answers 0.
  model->Clock();  // CLK still 0: asked again
  ASSERT_EQ(callback.calls.size(), 2u);
  EXPECT_EQ(callback.calls[0], (std::pair<uint32_t, uint32_t>{77, 255}));
  callback.answer = 0;
  model->Clock();
  EXPECT_EQ(model->InstructionCount(), 1u);
  Edge();
  // The cookie comes back as the first number. The second was 255 on the first question, before an
  // instruction had run, and is 0 now that one has.
  EXPECT_EQ(callback.calls.back(), (std::pair<uint32_t, uint32_t>{77, 0}));
  EXPECT_EQ(model->InstructionCount(), 2u);
}

TEST_F(SeqtorEditorModel, WriteIntoABidirectionalVariableDrivesOnlyTheWrittenBits) {
  // MOV a[1..0] -> p[2..1].
  Standard({Word(opMov, 2), 8, 2, 25, 2, Word(opJmp, 1), 0});
  editor.Pin("a", "0010");
  editor.Pin("p", "0000");
  ASSERT_EQ(model->Init(), 4);
  Edge();
  // Texts run from the high bit down. a ends in 10, so p[2] becomes 1 and p[1] becomes 0; bits 3
  // and 0 were not written and are driven as 1. The contact held 0000, so those ones do not come
  // from it.
  EXPECT_EQ(editor.drives, std::vector<std::string>{"p=1101"});
}

TEST_F(SeqtorEditorModel, MissingContactsAreReportedNotThrown) {
  Standard({Word(opJmp, 1), 0});
  editor.pins.erase("p");
  EXPECT_EQ(model->Init(), 0);
  EXPECT_EQ(editor.errors, std::vector<std::string>{"4 can't find contact p"});
  EXPECT_EQ(model->Enabled(), 0);
  Edge();  // a disabled model does nothing
  EXPECT_EQ(model->InstructionCount(), 0u);

  editor.errors.clear();
  editor.Pin("p", "0000");
  editor.pins.erase("CLK");
  EXPECT_EQ(model->Init(), 0);
  EXPECT_EQ(editor.errors, std::vector<std::string>{"4 CLK"});
  EXPECT_EQ(model->Enabled(), 0);
}

TEST_F(SeqtorEditorModel, VariablesReachingPastTheDataMemoryDisableTheModel) {
  // INC y; JMP 0: a step drives the output contact, which is where an oversized variable's text
  // would be built.
  Standard({Word(opInc, 1), 16, 4, Word(opJmp, 1), 0});
  // The pairs overrun in different ways. 16 + 0xFFFFFFFF wraps to 15 in 32 bits and 0xFFFFFFFF + 1
  // to 0, so a 32-bit sum would take both for valid. 0xFFFF with size 2 ends one cell too far,
  // 0x10000 cells from 16 end 16 too far.
  struct {
    uint32_t address, size;
  } cases[] = {{16, 0xFFFFFFFFu}, {0xFFFFu, 2}, {0xFFFFFFFFu, 1}, {16, 0x10000u}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.address) + "+" + std::to_string(c.size));
    editor.errors.clear();
    editor.drives.clear();
    editor.Info({32, 8, 8, 4, 16, 4, 24, 4, 0, 0, 0, 0}, {{"a", {8, 4}}, {"y", {c.address, c.size}}, {"p", {24, 4}}});
    EXPECT_EQ(model->Init(), 0);
    EXPECT_EQ(editor.errors, std::vector<std::string>{"4 variable y lies outside the data memory"});
    EXPECT_EQ(model->Enabled(), 0);
    Edge();
    EXPECT_EQ(model->InstructionCount(), 0u);
    EXPECT_TRUE(editor.drives.empty());
  }
  // The last cell itself is still in reach.
  editor.errors.clear();
  // z ends at 0xFFFF + 1 = 65536, the largest end allowed. A good list also brings Enabled back to
  // 1 after the failed calls.
  editor.Info({32, 8, 8, 4, 16, 4, 24, 4, 0, 0, 0, 0}, {{"a", {8, 4}}, {"y", {16, 4}}, {"z", {0xFFFFu, 1}}});
  editor.Pin("y", "0000");
  EXPECT_EQ(model->Init(), 3);
  EXPECT_TRUE(editor.errors.empty());
  EXPECT_EQ(model->Enabled(), 1);
  Edge();
  EXPECT_EQ(editor.drives, std::vector<std::string>{"y=0001"});
}

// Mode 3 makes no memories, so Init and Clock must return with nothing done. Disassemble still
// works on the caller's words; the 2 it returns covers the JMP word and its target.
TEST_F(SeqtorEditorModel, ModeThreeHasNeitherHostNorInterpreter) {
  Create(3);
  EXPECT_TRUE(editor.memoryOrder.empty());
  EXPECT_EQ(model->Init(), 0);
  model->Clock();
  EXPECT_EQ(model->InstructionCount(), 0u);
  uint32_t code[32] = {Word(opJmp, 1), 7};
  char* line = nullptr;
  EXPECT_EQ(model->Disassemble(code, &line), 2);
}

TEST_F(SeqtorEditorModel, LoadsTheImagesBesideTheSourceIntoTheEditorsMemories) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(TARLIN_BINARY_DIR) / "seqtor_editormodel";
  fs::create_directories(dir);
  // Code word 0 = 0x04030201; data cell 3 = 1; info byte 0 = 0x20.
  std::ofstream(dir / "prog.hex") << ":0400000001020304F2\n:00000001FF\n";
  std::ofstream(dir / "prog.dat") << ":0100030001FB\n:00000001FF\n";
  std::ofstream(dir / "prog.inf") << ":0100000020DF\n:00000001FF\n";
  editor.projectPath = dir.string() + "/";
  editor.fileSrc = "prog.asm";
  editor.hasFileSrc = true;
  // Creation alone loads the images, without Init, so the files and the path have to be in place
  // before this line. prog.asm is not written: its name is enough to find them.
  Create();
  EXPECT_EQ(editor.Memory("Code").bytes[0], 1);
  EXPECT_EQ(editor.Memory("Code").bytes[3], 4);
  EXPECT_EQ(editor.Memory("Data").bytes[3], 1);
  EXPECT_EQ(editor.Memory("%Info memory").bytes[0], 0x20);
  fs::remove_all(dir);
}

}  // namespace seqtor_editormodel_test
