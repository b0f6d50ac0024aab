/*
 * Checks net text parsing, the element library, reference counting in the model, and the scheme
 * file in both directions. The file tests start from the counter scheme of the fixture, compare
 * documents through their written text, and feed the reader damaged input to see both the message
 * and the untouched document. Scratch files go to the build folder and are removed by the test
 * that made them.
 */
#include "platform/runfiles.h"
#include "schematic/library.h"
#include "schematic/nets.h"
#include "schematic/scheme.h"
#include "schematic/schemefile.h"
#include "schematic_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace schematic {
namespace {

// Flattens a parse result into one comparable string: nets separated by blanks, with bit numbers
// after a colon unless the net is taken whole. Any error becomes "error", so the wording of
// messages is not pinned down.
std::string Show(const CNetText& t) {
  if (!t.error.empty()) return "error";
  std::string r;
  for (auto& p : t.parts) {
    r += (r.empty() ? "" : " ") + p.name;
    if (!p.whole()) {
      r += ":";
      for (size_t i = 0; i < p.bits.size(); i++) r += (i ? "," : "") + std::to_string(p.bits[i]);
    }
  }
  return r;
}

// Ranges keep the order they are written in, up or down, and a repeated net stays a separate part.
// A second bracket selects from the first: [7-0][2-0] gives 2,1,0, while [1-0][5] is an error
// because the first leaves no bit 5.
TEST(SchematicNets, TextsOfTheGenerator) {
  struct {
    const char *text, *parts;
  } cases[] = {
      {"Q_A", "Q_A"},
      {"Q_A[7-5]", "Q_A:7,6,5"},
      {"Q_A[5],Q_A[4-0],Q_A[7-5]", "Q_A:5 Q_A:4,3,2,1,0 Q_A:7,6,5"},
      {"C$Y[12]", "C$Y:12"},
      {"C_0,C_0,Q_y", "C_0 C_0 Q_y"},
      {"0$3", "0$3"},
      {"", ""},
      {"BF_1_0[7-0][2-0]", "BF_1_0:2,1,0"},
      {"Q_x[2-4]", "Q_x:2,3,4"},
      {"D_CF, D_A", "D_CF D_A"},
      {"Q_A[", "error"},
      {"Q_A[3-]", "error"},
      {"[3]", "error"},
      {"Q_A[1-0][5]", "error"},
      {"Q_A[99999999]", "error"},
      {"Q_A[2]x", "error"},
  };
  for (auto& c : cases) EXPECT_EQ(Show(ParseNetText(c.text)), c.parts) << c.text;
}

TEST(SchematicModel, LibraryHoldsEveryElementTheGeneratorPlaces) {
  struct {
    const char* path;
    std::vector<std::string> pins;
  } uses[] = {
      // clang-format off
    {"Constants\\0", {"O1"}}, {"Constants\\1", {"O1"}}, {"Constants\\BF", {"OE", "X", "Y"}},
    {"Constants\\BF8", {"OE", "X", "Y"}}, {"Logic\\AND\\AND2", {"A", "B", "O"}}, {"Logic\\OR\\OR2", {"A", "B", "O"}},
    {"Logic\\OR\\ORu8", {"A", "O"}}, {"Logic\\XOR\\XOR2", {"A", "B", "O"}}, {"Logic\\XOR\\XORu8", {"A", "O"}},
    {"Mathematics\\CMP", {"A1", "B1", "E", "B", "G"}}, {"Mathematics\\DIV", {"N", "D", "Q", "R", "E"}},
    {"Mathematics\\MUL", {"In1", "In2", "Out1"}}, {"Mathematics\\SUM", {"A", "B", "C0", "S", "P"}},
    {"Memory\\CT", {"D", "C", "L", "O", "R", "P", "M", "Q"}}, {"Memory\\RAM", {"R/W", "CS", "DI", "DO", "A"}},
    {"Memory\\RG", {"D", "C", "Q", "R"}}, {"Memory\\T", {"D", "C", "Q", "R"}}, {"Another\\DC", {"A", "Y"}},
    {"Another\\MS & DMS\\MSb8x2", {"X0", "X1", "A", "Y"}},
      // clang-format on
  };
  CSchDocument doc;
  IScheme* s = nullptr;
  doc.Top().GetScheme(&s);
  for (auto& u : uses) {
    ICorpus* e = nullptr;
    s->AddLibraryCorpus("Standard.prj", u.path, &e);
    // Stops the test here, as the lookups below go through e. A missing pin is only an
    // expectation, so the remaining pins are still reported.
    ASSERT_NE(e, nullptr) << u.path;
    for (auto& p : u.pins) {
      IContact* k = nullptr;
      e->FindContact(p.c_str(), &k);
      EXPECT_NE(k, nullptr) << u.path << " " << p;
      if (k) k->Release();
    }
    e->Release();
  }
  // Starts from a non-null value, so the check proves that the call itself writes null for an
  // unknown element.
  ICorpus* none = reinterpret_cast<ICorpus*>(1);
  s->AddLibraryCorpus("Standard.prj", "Logic\\NAND\\NAND9", &none);
  EXPECT_EQ(none, nullptr);
  none = reinterpret_cast<ICorpus*>(1);
  // The path is one that exists in Standard.prj, so the refusal can come only from the project
  // name.
  s->AddLibraryCorpus("Other.prj", "Constants\\0", &none);
  EXPECT_EQ(none, nullptr);
  s->Release();
  EXPECT_EQ(doc.OutstandingReferences(), 0u);
}

TEST(SchematicModel, ReferencesAndRemovedObjects) {
  CSchDocument doc;
  ICorpus* top = nullptr;
  doc.GetCorpus(&top);
  IContact *a = nullptr, *b = nullptr, *found = reinterpret_cast<IContact*>(1);
  top->AddContact(&a);
  a->SetName("A");
  top->AddContact(&b);
  b->SetName("B");
  top->FindContact("missing", &found);
  EXPECT_EQ(found, nullptr);
  // The three are top, a and b; the failed search above must not have added one.
  EXPECT_EQ(doc.OutstandingReferences(), 3u);
  // A contact removed while still referenced stays usable until its holder lets it go.
  top->RemoveContact(a->GetHandle());
  a->SetNet("still alive");
  EXPECT_EQ(doc.Top().contacts.size(), 1u);
  // Drops b from the document while the test still holds it; the width calls below work on a
  // contact that is no longer in the tree.
  top->ClearContacts();
  EXPECT_TRUE(doc.Top().contacts.empty());
  b->SetWidth(-3);
  EXPECT_EQ(b->GetWidth(), 0);
  // Widths are clamped, not refused: MaxNetBit stays, one more falls back to it, and the -3 above
  // became 0.
  for (const auto& [set, kept] : {std::pair{7, 7}, std::pair{MaxNetBit, MaxNetBit}, std::pair{MaxNetBit + 1, MaxNetBit},
                                  std::pair{INT32_MAX, MaxNetBit}}) {
    b->SetWidth(set);
    EXPECT_EQ(b->GetWidth(), kept) << set;
  }
  a->Release();
  b->Release();
  void* face = nullptr;
  // A successful query adds a reference to the same object, which is why top is released twice at
  // the end. A failed one must clear the pointer and add none.
  EXPECT_EQ(top->QueryInterface("ICorpus", &face), 0);
  EXPECT_EQ(face, static_cast<void*>(top));
  EXPECT_EQ(top->QueryInterface("IScheme", &face), int32_t(0x80004002));
  EXPECT_EQ(face, nullptr);
  top->Release();
  top->Release();
  EXPECT_EQ(doc.OutstandingReferences(), 0u);
}

TEST(SchematicModel, ParametersAndTexts) {
  CSchDocument doc;
  ICorpus* top = nullptr;
  doc.GetCorpus(&top);
  ICorpusParameter* p = nullptr;
  top->AddParameter(&p);
  p->SetName("Project ID");
  p->SetType(11);
  p->SetValue("prog.sq", 4);
  p->Release();
  ICorpusParameter* q = nullptr;
  // The name was not added, so the search returns false and leaves q null; there is nothing to
  // release.
  EXPECT_FALSE(top->FindParameter("File,src", &q));
  EXPECT_EQ(q, nullptr);
  ASSERT_TRUE(top->FindParameter("Project ID", &q));
  EXPECT_STREQ(q->GetValue(), "prog.sq");
  EXPECT_STREQ(top->GetParameterText(q, 1), "prog.sq");
  q->Release();
  top->Release();
  EXPECT_EQ(doc.OutstandingReferences(), 0u);
}

TEST(SchematicFile, RoundTripKeepsEverything) {
  CSchDocument doc;
  doc.projectPath = "/work/prog/";
  test::BuildCounter(&doc);
  ICorpusParameter* p = nullptr;
  doc.Top().AddParameter(&p);
  p->SetName("File,src");
  // The value ends in a backslash followed by the letter n, not in a line feed. If the writer left
  // the backslash unescaped, it would come back as a line feed.
  p->SetValue("say \"hi\"\\n", 4);
  // Real line feeds, which must not split the record over several lines.
  p->SetCommand("\nGenerateScheme\n");
  p->Release();
  doc.Top().SetProperty(1, 1);
  ICorpusText* t = nullptr;
  doc.Top().AddText(&t);
  t->SetText("CA");
  t->SetPosition(35, 30);
  t->Release();
  std::string text = SchemeToText(doc), error;
  CSchDocument back;
  ASSERT_TRUE(SchemeFromText(text, back, error)) << error;
  // Equal text shows that whatever is written is also read. A field missing from both writer and
  // reader would slip through, so the checks below look at some values directly.
  EXPECT_EQ(SchemeToText(back), text);
  EXPECT_EQ(back.projectPath, "/work/prog/");
  EXPECT_EQ(back.Top().Parameter("File,src")->command, "\nGenerateScheme\n");
  // The register is the first corpus placed at the top level, so index 0 also relies on the order
  // being kept.
  EXPECT_TRUE(back.Top().scheme->corpora[0]->IsElement());

  std::string path = std::string(TARLIN_BINARY_DIR) + "/schematic_roundtrip.tsc";
  ASSERT_TRUE(SaveScheme(doc, path, error)) << error;
  CSchDocument loaded;
  ASSERT_TRUE(LoadScheme(path, loaded, error)) << error;
  EXPECT_EQ(SchemeToText(loaded), text);
  std::remove(path.c_str());

  // A file that cannot be written is reported by its name.
  const std::string unwritable = std::string(TARLIN_BINARY_DIR) + "/no-such-folder/scheme.tsc";
  EXPECT_FALSE(SaveScheme(doc, unwritable, error));
  EXPECT_EQ(error, "cannot write " + unwritable);

  // A FIFO in the place of a scheme is refused at once, not waited on.
  const std::string fifo = std::string(TARLIN_BINARY_DIR) + "/schematic_fifo.tsc";
  // Clears what an interrupted run may have left, as mkfifo fails on an existing path.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CSchDocument fromFifo;
  EXPECT_FALSE(LoadScheme(fifo, fromFifo, error));
  EXPECT_NE(error.find("not a readable file"), std::string::npos) << error;
  std::remove(fifo.c_str());

  // A file past the bound is refused before it is read: the scheme it holds would take many
  // times its size. The saved scheme padded just to the bound still loads.
  const std::string big = std::string(TARLIN_BINARY_DIR) + "/schematic_big.tsc";
  std::string padded = SchemeToText(doc);
  // Line feeds are harmless padding: blank lines after the top corpus are passed over. The file
  // ends up exactly at the limit, and the single extra one below takes it past.
  padded += std::string(MaxSchemeFileBytes - padded.size(), '\n');
  ASSERT_TRUE(WriteReplacingFile(big, padded));
  CSchDocument fromBig;
  EXPECT_TRUE(LoadScheme(big, fromBig, error)) << error;
  ASSERT_TRUE(WriteReplacingFile(big, padded + "\n"));
  EXPECT_FALSE(LoadScheme(big, fromBig, error));
  EXPECT_NE(error.find("larger than a scheme file can be"), std::string::npos) << error;
  std::remove(big.c_str());
}

TEST(SchematicFile, BrokenFilesAreRefusedWithTheirLine) {
  CSchDocument good;
  test::BuildCounter(&good);
  std::string text = SchemeToText(good);
  std::string words;
  // Each round adds a blank and an x, so the first 30 characters hold 15 words. With "wire" before
  // them, that case has exactly the 16 words a line may have.
  for (int i = 0; i < 50000; ++i) words += " x";
  // `error` needs to be just a part of the message. The case cut from the good text ends after a
  // whole line near its middle, so what fails is a missing "end", not a broken record.
  struct {
    std::string text, error;
  } cases[] = {
      {"", "line 1: not a scheme file"},
      {"TARLIN-SCHEME 1\n", "no corpus"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n", "\"end\" missing"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 x 0 \"\" \"\"\nend\n", "line 2: bad number"},
      {"TARLIN-SCHEME 1\ncorpus \"a 0 0 0 1 1 0 \"\" \"\"\nend\n", "line 2: "},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n  contact \"A\" 1 2\nend\n", "line 3: a contact has"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n  contact \"A\" \"\" \"A\" 0 0 0 0 0 0 0 "
       "2000000000\nend\n",
       "line 3: contact width above"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n  contact \"A\" \"\" \"A\" 0 0 0 0 0 0 0 -1\nend\n",
       "line 3: bad number in a contact"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\nwire 1\nend\n", "unknown record"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\nend\nend\n", "text after"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"X\\Y\"\nend\n", "without its project"},
      // A text whose opening quote is missing is not a name with a quote in it.
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n  contact Q\" \"\" \"A\" 0 0 0 0 0 0 0 1\nend\n",
       "line 3: a quote inside a word"},
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n  contact \"Q\"x \"\" \"A\" 0 0 0 0 0 0 0 1\nend\n",
       "line 3: text glued"},
      {text.substr(0, text.find('\n', text.size() / 2) + 1), "missing"},
      // No record has as many words: a long line of them is refused, not kept word by word.
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n  text" + words + "\nend\n",
       "line 3: more words than any record has"},
      // Blanks after as many words as a record has are passed over once, not once per blank.
      {"TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\nwire" + words.substr(0, 30) +
           std::string(size_t(1) << 20, ' ') + "\nend\n",
       "line 3: unknown record"},
  };
  for (auto& c : cases) {
    CSchDocument doc;
    // A mark on the target document: if a failed read replaced the tree, the name would be gone.
    doc.Top().name = "kept";
    std::string error;
    EXPECT_FALSE(SchemeFromText(c.text, doc, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(doc.Top().name, "kept");
  }
  // The widest contact a net can carry still loads.
  {
    CSchDocument doc;
    std::string error;
    EXPECT_TRUE(SchemeFromText(
        "TARLIN-SCHEME 1\ncorpus \"a\" 0 0 0 1 1 0 \"\" \"\"\n  contact \"A\" \"\" \"A\" 0 0 0 0 0 0 0 " +
            std::to_string(MaxNetBit) + "\nend\n",
        doc, error))
        << error;
    ASSERT_EQ(doc.Top().contacts.size(), 1u);
    EXPECT_EQ(doc.Top().contacts[0]->width, MaxNetBit);
  }
  // Nesting without end is refused before it can exhaust the stack.
  std::string deep = "TARLIN-SCHEME 1\n";
  for (int i = 0; i < 5000; i++) deep += "corpus \"a\" 0 0 0 1 1 0 \"\" \"\"\nscheme\n";
  CSchDocument doc;
  std::string error;
  EXPECT_FALSE(SchemeFromText(deep, doc, error));
  EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
}

}  // namespace
}  // namespace schematic
