/*
 * Checks that component trees survive the way through memory streams and files, and that faulty
 * input ends in a question, a skipped part or EReadError. Most tests build a tree of test
 * components, write it, read it back and compare by names and values, since the two trees share no
 * objects. A CTestUI on the stack records the questions and messages and supplies the answers, so
 * a test sets Answer or ContinueAnswer before the read concerned. A root created by a read belongs
 * to the caller and goes into a unique_ptr.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

#include "core/components/componentfile.h"
#include "core/components/componentstream.h"
#include "core/components/propertypath.h"
#include "core/components/tests/testcomponents.h"
#include "core/components/tests/testui.h"
#include "core/compressedfile.h"
#include "core/paths.h"
#include "platform/runfiles.h"

using core::BindMethod;
using core::CallEvent;
using core::CAssigns;
using core::CCompressedFile;
using core::CLoadErrorAnswer;
using core::ComponentClassName;
using core::ComponentName;
using core::CSafeObjectStream;
using core::EReadError;
using core::FindComponent;
using core::GetPersistent;
using core::IsComponentClassRegistered;
using core::IsFileExists;
using core::IsFullLoaded;
using core::IsLoading;
using core::LoadFromFile;
using core::SafeReadComponentResFile;
using core::SafeWriteComponentResFile;
using core::SafeWriteExtraResFile;
using core::SaveToFile;
using core::WriteComponentStream;

namespace {

// A form with two levels of children, a reference, an event and every kind of value.
std::unique_ptr<CTestForm> MakeForm() {
  // The unique_ptr owns the form alone; the items below are freed by their QObject parents, so
  // none of the raw pointers here may be deleted separately.
  auto form = std::make_unique<CTestForm>();
  form->setObjectName("MainForm");
  form->Caption = "Main – ü";
  form->Tag = -7;
  form->Align = CTestItem::alClient;
  form->Visible = false;
  // 0.375 is 3/8 and exact in binary, so the comparison after a reload can ask for equality
  // instead of a tolerance.
  form->Ratio = 0.375;
  form->Bounds = QRect(10, 20, 300, 200);
  form->Lines.Add("first");
  // An empty line between two others shows whether the line count and the order survive; at the
  // end of the list its loss would be harder to tell from a trimmed tail.
  form->Lines.Add("");
  form->Lines.Add("third, with a comma");
  form->GetFont()->Name = "Mono";
  form->GetFont()->Size = 11;
  auto* panel = new CTestItem(form.get());
  panel->setObjectName("Panel1");
  panel->Align = CTestItem::alTop;
  auto* button = new CTestButton(panel);
  button->setObjectName("Button1");
  button->Caption = "OK";
  // The handler is a method of the form, given by name. The stream can carry no address, so the
  // reader has to find the method again on the new root.
  button->OnClick = BindMethod(form.get(), "ItemClick");
  auto* other = new CTestButton(form.get());
  other->setObjectName("Button2");
  // This reference crosses branches: Button2 sits directly below the form, its Buddy one level
  // further down in Panel1.
  other->Buddy = button;
  new QObject(form.get());  // an unnamed helper is not streamed
  return form;
}

// Compares two items and then their children pairwise, by recursion. A failed ASSERT here leaves
// this one call and not the calling test, which goes on with its next statement.
void ExpectSameItem(const CTestItem* a, const CTestItem* b) {
  ASSERT_TRUE(a && b);
  EXPECT_EQ(ComponentClassName(a), ComponentClassName(b));
  EXPECT_EQ(a->objectName(), b->objectName());
  EXPECT_EQ(a->Tag, b->Tag);
  EXPECT_EQ(a->Caption, b->Caption);
  EXPECT_EQ(a->Align, b->Align);
  EXPECT_EQ(a->Visible, b->Visible);
  EXPECT_EQ(a->Ratio, b->Ratio);
  EXPECT_EQ(a->Bounds, b->Bounds);
  EXPECT_TRUE(a->Lines.Equals(b->Lines));
  EXPECT_EQ(a->GetFont()->Name, b->GetFont()->Name);
  EXPECT_EQ(a->GetFont()->Size, b->GetFont()->Size);
  // The event is compared by method name and the reference below by object name, as the pointers
  // must differ between two trees. A missing Buddy counts as an empty name.
  EXPECT_EQ(a->OnClick.Name, b->OnClick.Name);
  EXPECT_EQ(a->Buddy ? a->Buddy->objectName() : QString(), b->Buddy ? b->Buddy->objectName() : QString());
  // Children that are no CTestItem are left out, so the unnamed helper of MakeForm, which has no
  // counterpart in the copy, does not upset the count.
  std::vector<const CTestItem*> ca, cb;
  for (QObject* c : a->children())
    if (auto* i = qobject_cast<CTestItem*>(c)) ca.push_back(i);
  for (QObject* c : b->children())
    if (auto* i = qobject_cast<CTestItem*>(c)) cb.push_back(i);
  // Has to be an ASSERT: the loop below indexes both vectors with the size of the first.
  ASSERT_EQ(ca.size(), cb.size());
  for (size_t i = 0; i < ca.size(); ++i) ExpectSameItem(ca[i], cb[i]);
}

TEST(ComponentFile, TreeSavedAndReloadedEqual) {
  CTestUI ui;
  CTempFolder dir;
  auto form = MakeForm();
  const std::string file = dir.File("x.TKD");
  const uint8_t extra = 0x5A;
  SafeWriteComponentResFile(file, form.get(), 4, 1, &extra);

  // A null root makes the reader create the form from the class name in the file.
  QObject* read = nullptr;
  uint8_t extraRead = 0;
  SafeReadComponentResFile(file, read, 4, 1, &extraRead);
  std::unique_ptr<QObject> owned(read);
  auto* copy = qobject_cast<CTestForm*>(read);
  ASSERT_NE(copy, nullptr);
  ExpectSameItem(form.get(), copy);
  EXPECT_EQ(extraRead, 0x5A);
  EXPECT_TRUE(ui.Errors.empty());
  EXPECT_TRUE(ui.Fatals.empty());

  // Events and references are bound inside the new tree.
  auto* button = qobject_cast<CTestItem*>(GetPersistent(copy, "Panel1.Button1"));
  ASSERT_NE(button, nullptr);
  // The target must be the copy. Had the original form been bound, the name comparison above would
  // still pass, and the click would be recorded in the wrong object.
  EXPECT_EQ(button->OnClick.Object, copy);
  EXPECT_TRUE(CallEvent(button->OnClick, static_cast<QObject*>(button)));
  ASSERT_EQ(copy->Clicks.size(), 1u);
  EXPECT_EQ(copy->Clicks[0], button);
  EXPECT_EQ(qobject_cast<CTestItem*>(GetPersistent(copy, "Button2"))->Buddy, button);
  // Every component read heard that the tree was complete, and none is loading any more.
  EXPECT_EQ(copy->LoadedCalls, 1);
  EXPECT_EQ(button->LoadedCalls, 1);
  EXPECT_TRUE(IsFullLoaded(copy));
  // The lines came back through one update: one change notification.
  EXPECT_EQ(copy->LinesChanges, 1);
}

TEST(ComponentFile, TreeIsLoadingUntilTheWholeStreamIsRead) {
  CTestUI ui;
  CTestForm form;
  form.setObjectName("Form");
  auto* panel = new CTestItem(&form);
  panel->setObjectName("Panel1");
  auto* button = new CTestButton(panel);
  button->setObjectName("Button1");
  // A value of its own for Probe puts this property into the stream, and reading it back is what
  // sets off the hook below.
  button->Probe = 1;
  CSafeObjectStream stream;
  stream.WriteComponent(&form);

  std::vector<bool> seen;
  // Runs in the middle of the read. It climbs to the topmost parent because the root is not yet
  // known to the test; ReadComponent has not returned. If the hook did not run, seen would stay
  // empty and the comparison would fail.
  CTestItem::ProbeHook() = [&](CTestItem* item) {
    QObject* top = item;
    while (top->parent()) top = top->parent();
    seen = {IsLoading(item), IsFullLoaded(top), IsFullLoaded(item->parent())};
  };
  std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
  // The hook is reached through a static function and refers to the local vector seen, so it must
  // be removed before this test ends; a later test that sets Probe would otherwise write to a dead
  // variable.
  CTestItem::ProbeHook() = nullptr;
  // In order: the item is loading, the root is not complete, and neither is the item's parent.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(IsFullLoaded(read.get()));
}

TEST(ComponentFile, ReadIntoExistingComponentKeepsItsChildren) {
  CTestUI ui;
  CTempFolder dir;
  auto form = MakeForm();
  const std::string file = dir.File("f.dsk");
  SafeWriteComponentResFile(file, form.get(), 4, 0, nullptr);

  CTestForm target;
  auto* panel = new CTestItem(&target);
  panel->setObjectName("Panel1");
  // The guarded pointer turns null if the reader destroys this panel and makes a new one, which a
  // plain pointer could not show.
  QPointer<CTestItem> existing(panel);
  // The root is passed by reference. Given non-null, it is filled in place, and the pointer must
  // be unchanged afterwards.
  QObject* root = &target;
  SafeReadComponentResFile(file, root, 4, 0, nullptr);
  EXPECT_EQ(root, &target);
  // The existing child of that name received the stream's values.
  EXPECT_EQ(FindComponent(&target, "Panel1"), existing.data());
  EXPECT_EQ(existing->Align, CTestItem::alTop);
  // Equal child counts also prove that Panel1 was matched by name: a second Panel1 beside the
  // first would make three children instead of two.
  ExpectSameItem(form.get(), &target);
}

TEST(ComponentFile, MissingMalformedAndWrongVersionFiles) {
  CTestUI ui;
  CTempFolder dir;
  QObject* root = nullptr;

  // Missing.
  EXPECT_THROW(SafeReadComponentResFile(dir.File("none.TKD"), root, 4, 1, nullptr), EReadError);
  ASSERT_EQ(ui.Fatals.size(), 1u);
  EXPECT_EQ(ui.Fatals[0], "File \"" + dir.File("none.TKD") + "\" not exists.");

  // Shorter than its header announces.
  auto form = MakeForm();
  const std::string file = dir.File("short.TKD");
  const uint8_t flag = 1;
  SafeWriteComponentResFile(file, form.get(), 4, 1, &flag);
  std::string bytes;
  ASSERT_TRUE(ReadRegularFile(file, bytes));
  // Half of the bytes leave the beginning of the file in place but not the content it announces.
  ASSERT_TRUE(WriteReplacingFile(file, bytes.substr(0, bytes.size() / 2)));
  EXPECT_THROW(SafeReadComponentResFile(file, root, 4, 1, nullptr), EReadError);
  ASSERT_EQ(ui.Fatals.size(), 2u);
  EXPECT_EQ(ui.Fatals[1], "Wrong contents of file \"" + file + "\".");
  // Neither failed read may leave a half-built object in the caller's pointer.
  EXPECT_EQ(root, nullptr);

  // Written with signature 4, expected 5: the question; No refuses, Yes loads.
  const std::string desk = dir.File("desk.TKD");
  SafeWriteComponentResFile(desk, form.get(), 4, 1, &flag);
  // The same file is tried twice with the same wrong signature, 5 instead of 4, so the answer
  // alone decides between refusal and loading. The first try leaves root null, and the second
  // therefore creates a new form.
  ui.ContinueAnswer = false;
  EXPECT_THROW(SafeReadComponentResFile(desk, root, 5, 1, nullptr), EReadError);
  ASSERT_EQ(ui.Questions.size(), 1u);
  EXPECT_EQ(ui.Questions[0], "Incorrect version of file \"" + desk + "\". Continue?");
  ui.ContinueAnswer = true;
  SafeReadComponentResFile(desk, root, 5, 1, nullptr);
  std::unique_ptr<QObject> owned(root);
  EXPECT_EQ(ui.Questions.size(), 2u);
  ExpectSameItem(form.get(), qobject_cast<CTestItem*>(root));
}

TEST(ComponentFile, UnknownClassIsSkippedAndTheRestLoads) {
  CTestUI ui;
  CTestForm form;
  form.setObjectName("Form");
  auto* stranger = new CTestStranger(&form);
  stranger->setObjectName("Odd1");
  // Inner is of a known class but lies below the unknown one. There is no parent to hold it, so it
  // has to vanish together with Odd1.
  auto* inner = new CTestButton(stranger);
  inner->setObjectName("Inner");
  auto* after = new CTestButton(&form);
  after->setObjectName("After");
  after->Caption = "still here";
  CSafeObjectStream stream;
  stream.WriteComponent(&form);

  // One stream serves all the reads here, since ReadComponent does not use up its data. Both
  // answers must give the same result: no object was made for Odd1, so there is nothing to delete.
  for (auto answer : {CLoadErrorAnswer::Ignore, CLoadErrorAnswer::Delete}) {
    ui.Errors.clear();
    ui.Answer = answer;
    std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(ui.Errors.size(), 1u);
    EXPECT_EQ(ui.Errors[0].ClassName, "CTestStranger");
    EXPECT_EQ(ui.Errors[0].Name, "Odd1");
    // OnError receives a null component for an unknown class, and ReadComponent offers deletion
    // just for an existing component other than the root.
    EXPECT_FALSE(ui.Errors[0].CanDelete);
    EXPECT_EQ(FindComponent(read.get(), "Odd1"), nullptr);
    EXPECT_EQ(FindComponent(read.get(), "Inner"), nullptr);
    auto* next = qobject_cast<CTestItem*>(FindComponent(read.get(), "After"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Caption, "still here");
  }

  // Abort refuses the whole stream and leaves nothing behind.
  ui.Answer = CLoadErrorAnswer::Abort;
  EXPECT_THROW(stream.ReadComponent(nullptr), EReadError);
}

TEST(ComponentFile, ClassInANamespaceIsStoredAndFoundUnderItsOwnName) {
  CTestUI ui;
  CTestForm form;
  form.setObjectName("Form");
  auto* panel = new testns::CTestPanel(&form);
  panel->setObjectName("Panel1");
  panel->Caption = "inside";
  EXPECT_EQ(ComponentClassName(panel), "CTestPanel");
  EXPECT_TRUE(IsComponentClassRegistered("CTestPanel"));
  EXPECT_FALSE(IsComponentClassRegistered("testns::CTestPanel"));

  std::vector<uint8_t> data;
  WriteComponentStream(&form, data);
  // The raw bytes are searched as text, which catches the namespace wherever in the stream it
  // might turn up.
  const std::string text(data.begin(), data.end());
  EXPECT_NE(text.find("CTestPanel"), std::string::npos);
  EXPECT_EQ(text.find("testns"), std::string::npos);

  // Read into a fresh form and as a stream of its own: the class is found and checked by
  // its own name.
  CSafeObjectStream stream;
  stream.WriteComponent(&form);
  std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
  ASSERT_NE(read, nullptr);
  auto* copy = qobject_cast<testns::CTestPanel*>(FindComponent(read.get(), "Panel1"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Caption, "inside");
  // Here the panel itself is the root, so the class check against an existing object is exercised
  // as well. Reading into it must return that very object.
  CSafeObjectStream single;
  single.WriteComponent(panel);
  testns::CTestPanel into;
  EXPECT_EQ(single.ReadComponent(&into), &into);
  EXPECT_EQ(into.Caption, "inside");
  EXPECT_TRUE(ui.Errors.empty());
}

// The library's own stored classes live in namespace core; files name them without it.
TEST(ComponentFile, LibraryClassesAreStoredUnderTheirOwnNames) {
  CTestForm form;
  form.setObjectName("Form");
  auto* assigns = new CAssigns(&form);
  assigns->setObjectName("Assigns1");
  // Qt reports the qualified name, so the short form in the next line is the work of
  // ComponentClassName. Both spellings are checked, as the stream and the registry have to agree
  // on the short one.
  EXPECT_EQ(std::string(assigns->metaObject()->className()), "core::CAssigns");
  EXPECT_EQ(ComponentClassName(assigns), "CAssigns");
  for (const char* name : {"CAssigns", "CConfiguration"}) EXPECT_TRUE(IsComponentClassRegistered(name)) << name;
  EXPECT_FALSE(IsComponentClassRegistered("core::CAssigns"));

  std::vector<uint8_t> data;
  WriteComponentStream(&form, data);
  const std::string text(data.begin(), data.end());
  EXPECT_NE(text.find("CAssigns"), std::string::npos);
  EXPECT_EQ(text.find("core::"), std::string::npos);
}

// A stream with a property the reader's class does not have, built by hand-editing the
// name of a written property.
std::vector<uint8_t> StreamWithUnknownProperties(CTestForm& form) {
  // Caption and Lines get contents so that both names appear in the stream. Good1 follows as the
  // witness that reading goes on properly behind the faulty component.
  auto* a = new CTestButton(&form);
  a->setObjectName("Bad1");
  a->Caption = "zzCaption";
  a->Lines.Add("zzLine");
  auto* b = new CTestButton(&form);
  b->setObjectName("Good1");
  b->Caption = "fine";
  std::vector<uint8_t> data;
  WriteComponentStream(&form, data);
  // Rename the properties "Caption" and "Lines" of Bad1 (found after its name) to unknown
  // names of the same length.
  const std::string key = "Bad1";
  auto at = std::search(data.begin(), data.end(), key.begin(), key.end());
  // Replacing one letter, Caption to Xaption and Lines to Xines, keeps the lengths, so the rest of
  // the stream still fits. The search starts at the name Bad1 and meets the property name ahead of
  // its value zzCaption, which contains the same word.
  for (const std::string prop : {"Caption", "Lines"}) {
    auto p = std::search(at, data.end(), prop.begin(), prop.end());
    EXPECT_NE(p, data.end());
    *p = 'X';
  }
  return data;
}

TEST(ComponentFile, ErrorsInOneComponentAskOnceAndDeleteDropsIt) {
  CTestUI ui;
  CTestForm form;
  form.setObjectName("Form");
  const std::vector<uint8_t> data = StreamWithUnknownProperties(form);

  ui.Answer = CLoadErrorAnswer::Delete;
  CSafeObjectStream stream;
  stream.Data() = data;
  std::vector<std::string> deleted;
  // With OnDelete set, the stream no longer destroys dropped components itself, so the handler
  // must. The name is taken first, while the object still exists.
  stream.OnDelete = [&](QObject* c) {
    deleted.push_back(ComponentName(c));
    delete c;
  };
  std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
  ASSERT_EQ(ui.Errors.size(), 1u);  // two errors in Bad1, one question
  EXPECT_EQ(ui.Errors[0].ClassName, "CTestButton");
  EXPECT_EQ(ui.Errors[0].Name, "Bad1");
  EXPECT_TRUE(ui.Errors[0].CanDelete);
  // Bad1 appears once although it had two errors: the first answer put it into FDrop, and the
  // second error found it there and passed without a question.
  EXPECT_EQ(deleted, std::vector<std::string>{"Bad1"});
  EXPECT_EQ(FindComponent(read.get(), "Bad1"), nullptr);
  EXPECT_EQ(qobject_cast<CTestItem*>(FindComponent(read.get(), "Good1"))->Caption, "fine");

  // Ignore asks for each error and keeps the component with what could be read.
  ui.Errors.clear();
  ui.Answer = CLoadErrorAnswer::Ignore;
  std::unique_ptr<QObject> again(stream.ReadComponent(nullptr));
  EXPECT_EQ(ui.Errors.size(), 2u);
  auto* bad = qobject_cast<CTestItem*>(FindComponent(again.get(), "Bad1"));
  ASSERT_NE(bad, nullptr);
  // The text was stored under the altered name, so no value reached Caption.
  EXPECT_TRUE(bad->Caption.isEmpty());
}

// A fault of the stream itself (a count its bytes cannot back, a value out of the range its
// property declares) goes to the damage question: a person may still skip the item, a run
// without one (the default answers) refuses the whole stream. An unknown property is no
// damage: every answerer skips it.
TEST(ComponentFile, DamageEndsAnUnattendedReadWhereUnknownItemsAreSkipped) {
  CTestForm form;
  form.setObjectName("Form");
  auto* inner = new CTestButton(&form);
  inner->setObjectName("Inner");
  inner->Caption = "kept";
  std::vector<uint8_t> good;
  WriteComponentStream(&form, good);
  const std::string key = "Inner";
  const size_t name = size_t(std::search(good.begin(), good.end(), key.begin(), key.end()) - good.begin());
  // The name has 5 letters and the body's length takes 4 bytes, so with the name at offset 40 the
  // count would start at 49.
  const size_t properties = name + key.size() + 4;  // behind the name: the body's length, then the count
  std::vector<uint8_t> counted = good;
  // Writes FF FF FF 7F, which read low byte first is 2147483647, far more properties than the
  // stream has bytes.
  for (int i = 0; i < 4; ++i) counted[properties + size_t(i)] = i == 3 ? 0x7F : 0xFF;
  // Changed after the first stream was written, so good and counted keep the old Tag. This second
  // stream is well formed, and just the value lies outside the declared range.
  inner->Tag = 1001;
  std::vector<uint8_t> ranged;
  WriteComponentStream(&form, ranged);
  CTestForm other;
  other.setObjectName("Form");
  const std::vector<uint8_t> unknown = StreamWithUnknownProperties(other);

  struct Case {
    const char* Name;
    const std::vector<uint8_t>& Bytes;
    bool Damaged;
  };
  // The cases hold references to the vectors above, which therefore have to live until the loop is
  // done.
  for (const Case& c : {Case{"count", counted, true}, Case{"range", ranged, true}, Case{"unknown", unknown, false}}) {
    SCOPED_TRACE(c.Name);
    CSafeObjectStream stream;
    stream.Data() = c.Bytes;
    {
      // The block ends the life of person before the next read, which then runs with the default
      // answers. The same bytes are thus read once with and once without somebody to ask.
      CTestUI person;  // answers Ignore
      std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
      ASSERT_FALSE(person.Errors.empty());
      if (c.Damaged) {
        // Checked for damage alone: in the unknown case the concerned component is Bad1.
        EXPECT_EQ(person.Errors[0].Name, "Inner");
      }
    }
    if (c.Damaged) {
      EXPECT_THROW(stream.ReadComponent(nullptr), EReadError);
    } else {
      std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
      EXPECT_NE(read, nullptr);
    }
  }
}

TEST(ComponentFile, DamagedStreamsNeverCrash) {
  CTestUI ui;
  auto form = MakeForm();
  std::vector<uint8_t> good;
  WriteComponentStream(form.get(), good);
  int loaded = 0, refused = 0;
  // Either outcome is fine for a single attempt. An exception of another type is not caught and
  // fails the test.
  auto attempt = [&](const std::vector<uint8_t>& bytes) {
    CSafeObjectStream stream;
    stream.Data() = bytes;
    try {
      std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
      ++loaded;
    } catch (const EReadError&) {
      ++refused;
    }
  };
  // Cuts the stream at each length from 0, an empty one, to one byte short of complete.
  for (size_t cut = 0; cut < good.size(); ++cut) attempt(std::vector<uint8_t>(good.begin(), good.begin() + cut));
  for (size_t i = 0; i < good.size(); ++i)
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> bad = good;
      bad[i] ^= flip;
      attempt(bad);
    }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

TEST(ComponentFile, OverlyDeepTreeLoadsItsTopOnly) {
  CTestUI ui;
  CTestItem top;
  top.setObjectName("Top");
  QObject* parent = &top;
  for (int i = 0; i < 400; ++i) {
    auto* item = new CTestItem(parent);
    item->setObjectName("Level");
    parent = item;
  }
  CSafeObjectStream stream;
  stream.WriteComponent(&top);
  std::unique_ptr<QObject> read(stream.ReadComponent(nullptr));
  int depth = 0;
  for (QObject* o = read.get(); (o = o->findChild<QObject*>("Level", Qt::FindDirectChildrenOnly)) != nullptr;) ++depth;
  EXPECT_GT(depth, 100);
  EXPECT_LT(depth, 400);
  EXPECT_EQ(ui.Errors.size(), 1u);
}

TEST(ComponentFile, SaveKeepsBackupAndExtraRewriteChecksTheFile) {
  CTestUI ui;
  CTempFolder dir;
  const std::string file = dir.File("x.TKD");
  auto form = MakeForm();
  const uint8_t one = 1, two = 2;
  SaveToFile(file, form.get(), 4, 1, &one);
  EXPECT_FALSE(IsFileExists(dir.File("x.~TK")));
  std::string first;
  ASSERT_TRUE(ReadRegularFile(file, first));

  form->Caption = "second";
  SaveToFile(file, form.get(), 4, 1, &two);
  std::string backup;
  ASSERT_TRUE(ReadRegularFile(dir.File("x.~TK"), backup));
  EXPECT_EQ(backup, first);
  QObject* read = nullptr;
  uint8_t extra = 0;
  SafeReadComponentResFile(file, read, 4, 1, &extra);
  std::unique_ptr<QObject> owned(read);
  EXPECT_EQ(qobject_cast<CTestItem*>(read)->Caption, "second");
  EXPECT_EQ(extra, 2);

  // The extra block alone: rewritten for the right signature, untouched for another.
  const uint8_t seven = 7;
  std::string before;
  ASSERT_TRUE(ReadRegularFile(file, before));
  SafeWriteExtraResFile(file, 5, 1, &seven);
  std::string after;
  ASSERT_TRUE(ReadRegularFile(file, after));
  EXPECT_EQ(before, after);
  SafeWriteExtraResFile(file, 4, 1, &seven);
  CCompressedFile container(file, 4, 1);
  ASSERT_TRUE(container.IsCompressed());
  container.ReadExtra(&extra);
  EXPECT_EQ(extra, 7);
  EXPECT_TRUE(ui.Fatals.empty());
}

TEST(ComponentFile, HolderHandsItsChildrenToItsOwnerUnderUniqueNames) {
  CTestUI ui;
  CTempFolder dir;
  // The template: a holder with two buttons and a line to run once after loading.
  CTestItem holderTemplate;
  holderTemplate.setObjectName("Holder");
  for (const char* name : {"Button1", "Button2"}) {
    auto* b = new CTestButton(&holderTemplate);
    b->setObjectName(name);
  }
  auto* assigns = new CAssigns(&holderTemplate);
  assigns->setObjectName("Assigns1");
  assigns->List()->Add("Button1.Caption = 'from assigns'");
  const std::string file = dir.File("window.tpl");
  SafeWriteComponentResFile(file, &holderTemplate, 4, 0, nullptr);

  CTestForm owner;
  for (const char* name : {"Button1", "Button2"}) {
    auto* b = new CTestButton(&owner);
    b->setObjectName(name);
  }
  QObject* holder = new CTestItem(&owner);
  QObject* loaded = holder;
  LoadFromFile(file, loaded, "Box", 4, 0, nullptr);
  EXPECT_EQ(loaded, holder);
  EXPECT_EQ(holder->objectName(), "Box");
  EXPECT_TRUE(holder->children().isEmpty() || std::none_of(holder->children().begin(), holder->children().end(),
                                                           [](QObject* c) { return !c->objectName().isEmpty(); }));
  // Four buttons under the owner, all names different; the CAssigns ran and is gone.
  std::vector<QString> names;
  int fromAssigns = 0;
  for (QObject* c : owner.children())
    if (auto* b = qobject_cast<CTestButton*>(c)) {
      names.push_back(b->objectName());
      if (b->Caption == "from assigns") ++fromAssigns;
    }
  ASSERT_EQ(names.size(), 4u);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(fromAssigns, 1);
  EXPECT_EQ(owner.findChild<CAssigns*>(), nullptr);
}

}  // namespace
