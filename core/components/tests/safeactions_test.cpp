#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "core/components/safeactions.h"
#include "core/components/tests/testcomponents.h"
#include "core/components/tests/testui.h"
#include "core/paths.h"
#include "platform/runfiles.h"

using core::CPropertyIO;
using core::CSafeActions;
using core::CSafeMethod;
using core::IsFileExists;
using core::SafeMethod;

namespace {

struct CRecorder {
  std::vector<std::string> Calls;
  int Refusals = 0;  // how many more calls Busy refuses
  bool Show(const void* data, size_t size) {
    Calls.push_back("Show:" + (data ? std::string(static_cast<const char*>(data), size) : std::string("-")));
    return true;
  }
  bool Busy(const void*, size_t) {
    Calls.push_back("Busy");
    if (Refusals > 0) {
      --Refusals;
      return false;
    }
    return true;
  }
  bool Other(const void*, size_t) {
    Calls.push_back("Other");
    return true;
  }
};

void RunPostedEvents() { QCoreApplication::sendPostedEvents(); }

TEST(SafeActions, RequestsForOneMethodMerge) {
  CRecorder r;
  CSafeActions actions;
  const CSafeMethod show = SafeMethod(&r, &CRecorder::Show);
  const CSafeMethod other = SafeMethod(&r, &CRecorder::Other);
  actions.Call(show, "a", 1);
  actions.Call(show, "a", 1);  // same data: already queued
  actions.Call(other, nullptr, 0);
  actions.Call(other, nullptr, 0);  // no data twice: merged
  EXPECT_EQ(actions.Count(), 2u);
  actions.Call(show, "b", 1);  // other data: replaces, moves to the tail
  EXPECT_EQ(actions.Count(), 2u);
  EXPECT_TRUE(r.Calls.empty());  // nothing runs inside the caller's handler
  RunPostedEvents();
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"Other", "Show:b"}));
  EXPECT_EQ(actions.Count(), 0u);

  // The same member of another object is another method.
  CRecorder r2;
  actions.Call(show, "x", 1);
  actions.Call(SafeMethod(&r2, &CRecorder::Show), "x", 1);
  EXPECT_EQ(actions.Count(), 2u);
  RunPostedEvents();
  EXPECT_EQ(r2.Calls.size(), 1u);
}

TEST(SafeActions, RefusingMethodDoesNotStallOthers) {
  CRecorder r;
  CSafeActions actions;
  r.Refusals = 1;
  actions.Call(SafeMethod(&r, &CRecorder::Busy), nullptr, 0);
  actions.Call(SafeMethod(&r, &CRecorder::Show), "1", 1);
  RunPostedEvents();
  // The later action ran; the refusing one stays queued for the next event.
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"Busy", "Show:1"}));
  EXPECT_EQ(actions.Count(), 1u);

  // A new request posts the event again: the kept call runs first, then the new one.
  actions.Call(SafeMethod(&r, &CRecorder::Other), nullptr, 0);
  RunPostedEvents();
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"Busy", "Show:1", "Busy", "Other"}));
  EXPECT_EQ(actions.Count(), 0u);
}

TEST(SafeActions, DestructionDropsQueuedCallsUnrun) {
  CRecorder r;
  {
    CSafeActions actions;
    actions.Call(SafeMethod(&r, &CRecorder::Show), "z", 1);
  }
  RunPostedEvents();
  EXPECT_TRUE(r.Calls.empty());
}

TEST(PropertyIO, SaveAndLoadChosenProperties) {
  CTempFolder dir;
  CTestForm form;
  auto* edit = new CTestItem(&form);
  edit->setObjectName("Edit1");
  edit->Caption = "*.asm";
  form.Caption = "/tmp/work";
  form.Align = CTestItem::alTop;
  const std::string file = dir.File("props.txt");
  {
    CPropertyIO io(&form, "Edit1.Caption \"FilesMask\", Caption \"TempDir\", Align", false);
    ASSERT_EQ(io.Count(), 3);
    ASSERT_TRUE(io.Save(file));
  }
  std::string text;
  ASSERT_TRUE(ReadRegularFile(file, text));
  EXPECT_EQ(text, "FilesMask = *.asm\r\nTempDir = /tmp/work\r\nAlign = alTop\r\n");

  // Swapped lines, a dash line, an unknown key and LF line ends load just as well.
  ASSERT_TRUE(WriteReplacingFile(file, "TempDir = /home\nUnknown = 1\nFilesMask - *.c\nAlign = alClient\n"));
  CPropertyIO io(&form, "Edit1.Caption \"FilesMask\", Caption \"TempDir\", Align", false);
  ASSERT_TRUE(io.Load(file));
  EXPECT_EQ(edit->Caption, "*.c");
  EXPECT_EQ(form.Caption, "/home");
  EXPECT_EQ(form.Align, CTestItem::alClient);

  // Keys in apostrophes.
  CPropertyIO quoted(&form, "Edit1.Caption 'Mask, of files'", true);
  ASSERT_EQ(quoted.Count(), 1);
  ASSERT_TRUE(quoted.Save(file));
  ASSERT_TRUE(ReadRegularFile(file, text));
  EXPECT_EQ(text, "Mask, of files = *.c\r\n");

  // One path that does not resolve: nothing is saved or loaded.
  CPropertyIO broken(&form, "Edit1.Caption, Edit9.Caption", false);
  EXPECT_EQ(broken.Count(), 0);
  EXPECT_FALSE(broken.Save(dir.File("other.txt")));
  EXPECT_FALSE(broken.Load(file));
  EXPECT_FALSE(IsFileExists(dir.File("other.txt")));
  // A bad number makes the load fail without throwing.
  ASSERT_TRUE(WriteReplacingFile(file, "Tag = many\n"));
  CPropertyIO tag(&form, "Tag", false);
  EXPECT_FALSE(tag.Load(file));
  // A missing file.
  EXPECT_FALSE(io.Load(dir.File("none.txt")));
}

}  // namespace
