// The set of outside libraries: loading with nicks, renaming, the libraries dialog, choosing
// a library, finding windows across libraries, help indexes, clean-up.
#include <gtest/gtest.h>

#include <cctype>

#include "core/textforms.h"
#include "outside_doubles.h"

using core::NameToString;

namespace {

// Loads the probe and the LED panel into one CDeviceManager and steers its dialogs through the
// answers set in Ui before a call. A library joins the list only when its load succeeds, and the
// newest stands first, on which the chosen indexes and expected lists depend. Windows belong to
// the library they are bound to and go with it when it is removed. Ui is declared ahead of M, so
// it is still there while the manager closes down.
struct Manager : ::testing::Test {
  FakeOutsideUi Ui;
  CDeviceManager M{core::AppContext(), nullptr, &Ui};

  CDeviceWindow* Window(CDevices* lib, const std::string& name, const std::string& nick) {
    auto* w = new CDeviceWindow;
    w->DeviceName = name;
    w->DeviceNick = nick;
    w->SetDevices(lib);
    w->Loaded();
    return w;
  }
};

TEST_F(Manager, LoadsReadyLibrariesOnlyAndRenamesAKnownFile) {
  EXPECT_EQ(M.LoadDevices(ProbePath("ProbeModelLacksOne"), "bad"), nullptr);
  EXPECT_TRUE(M.Libraries().empty()) << "a library that is not ready is dropped";
  CDevices* a = M.LoadDevices(ProbePath("ProbeModel"), "first");
  ASSERT_NE(a, nullptr);
  std::string upper = ProbePath("ProbeModel");
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  // The file is recognised without regard to case, so the entry only gets the new nick: the list
  // stays at one, and pointer a remains valid.
  M.AddDevices(upper, "renamed");
  ASSERT_EQ(M.Libraries().size(), 1u);
  EXPECT_EQ(a->DevicesNick, "renamed");
  EXPECT_EQ(M.GetDevicesByNick("renamed"), a);
  EXPECT_EQ(M.GetDevicesByFile(upper), a);
}

// The host's error texts and the choice's caption are the window layer's, in the user's
// language; the path fills the load error's "%s".
TEST_F(Manager, ReportsWithTheWindowLayersTexts) {
  // The host takes the texts from Ui when it composes a message, so they are set before the first
  // call that can fail.
  Ui.Texts = {"Не удаётся загрузить \"%s\"", "Нет библиотек устройств", "Библиотеки устройств"};
  EXPECT_EQ(M.LoadDevices(ProbePath("NoSuchModel"), "none"), nullptr);
  EXPECT_EQ(M.SelectDevices(), nullptr);
  ASSERT_NE(M.LoadDevices(ProbePath("ProbeModel"), "probe"), nullptr);
  ASSERT_NE(M.LoadDevices(LEDPANEL, "panel"), nullptr);
  // Only the caption matters here. It takes two loaded libraries to get the dialog opened at all.
  M.SelectDevices();
  EXPECT_EQ(Ui.Fatals, (std::vector<std::string>{"Не удаётся загрузить \"" + ProbePath("NoSuchModel") + "\"",
                                                 "Нет библиотек устройств"}));
  EXPECT_EQ(Ui.StringCaption, "Библиотеки устройств");
}

TEST_F(Manager, SelectionAndLookupsCoverEveryLibrary) {
  EXPECT_EQ(M.SelectDevices(), nullptr);
  EXPECT_EQ(Ui.Fatals.size(), 1u) << "no library is reported";
  CDevices* probe = M.LoadDevices(ProbePath("ProbeModel"), "probe");
  EXPECT_EQ(M.SelectDevices(), probe);
  EXPECT_EQ(Ui.StringSelects, 0) << "one library opens no dialog";
  CDevices* panel = M.LoadDevices(LEDPANEL, "panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(M.MakeDevicesList(), (std::vector<std::string>{"panel", "probe"}));
  // The answer is an index into the list above, where "panel" is 0 and "probe" is 1.
  Ui.StringAnswer = 1;
  EXPECT_EQ(M.SelectDevices(), probe);

  Window(probe, "Quiet", "q");
  Window(probe, "Probe", "p");
  Window(panel, "LED bar", "bar");
  int index = -1;
  EXPECT_EQ(M.GetDeviceWindow("q", index), probe) << "found in the older library too";
  // Windows are kept newest first, so "p" is 0 and the earlier "q" is 1. The list of nicks further
  // down has the opposite order.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(M.GetDeviceWindow("bar", index), panel);
  EXPECT_EQ(M.GetDeviceWindow("none", index), nullptr);
  EXPECT_EQ(M.MakeDeviceWindowsList("probe"), (std::vector<std::string>{"q", "p"})) << "oldest first";
  EXPECT_TRUE(M.MakeDeviceWindowsList("nobody").empty());
  EXPECT_NE(M.GetDeviceWindow("panel", "bar"), nullptr);

  std::string range;
  int width = 0;
  EXPECT_TRUE(M.GetDefWordSize("p", "Bytes", width, range));
  EXPECT_EQ(range, "0 .. 15");
  // An unknown window gives false, unlike an unknown resource, for which the library has a default
  // range.
  EXPECT_FALSE(M.GetDefWordSize("nobody", "Bytes", width, range));

  std::vector<std::string> help;
  M.GetHelpIndexes(help);
  // Both libraries are asked but one entry comes back: the panel adds none.
  EXPECT_EQ(help, std::vector<std::string>{std::string(PROBE_DIR) + "/probe.hlp"});
}

TEST_F(Manager, LibrariesDialogRenamesRemovesAndAdds) {
  CDevices* probe = M.LoadDevices(ProbePath("ProbeModel"), "probe");
  CDevices* panel = M.LoadDevices(LEDPANEL, "panel");
  CDeviceWindow* w = Window(panel, "LED bar", "bar");
  bool deleted = false;
  // The handler leaves its bool argument as it is, so the deletion goes ahead and the flag records
  // it.
  w->OnDeviceChanged = [&](CDeviceWindow*, bool&) { deleted = true; };

  Ui.ManagerAnswer = false;
  EXPECT_FALSE(M.DeviceManager());
  EXPECT_EQ(M.Libraries().size(), 2u);

  Ui.ManagerAnswer = true;
  // The entries are the complete set wanted: the probe is listed under a new nick, and the panel,
  // being absent, is removed.
  Ui.ManagerEntries = {NameToString(ProbePath("ProbeModel"), "other")};
  EXPECT_TRUE(M.DeviceManager());
  ASSERT_EQ(M.Libraries().size(), 1u);
  EXPECT_EQ(M.Libraries()[0], probe) << "a changed nick reloads nothing";
  EXPECT_EQ(probe->DevicesNick, "other");
  EXPECT_TRUE(deleted) << "the removed library's windows went with it";

  // The probe's entry is still in the list, so this adds the panel without dropping the probe.
  Ui.ManagerEntries.push_back(NameToString(LEDPANEL, "again"));
  EXPECT_TRUE(M.DeviceManager());
  EXPECT_NE(M.GetDevicesByNick("again"), nullptr);
  (void)panel;
}

TEST_F(Manager, CheckViewDeletesAWindowWithoutDevice) {
  CDevices* probe = M.LoadDevices(ProbePath("ProbeModel"), "probe");
  Ui.SelectAnswer = -1;
  CDeviceWindow* bad = Window(probe, "", "");
  ASSERT_TRUE(probe->IsBadView(bad));
  bool asked = false;
  bad->OnDeviceChanged = [&](CDeviceWindow* w, bool& isDelete) {
    // Both flags are set before the delete, because deleting the window destroys OnDeviceChanged
    // and with it this lambda and its captures.
    asked = true;
    isDelete = false;
    delete w;  // the container's owner deletes it
  };
  EXPECT_FALSE(M.CheckView(bad));
  EXPECT_TRUE(asked);
  // The window is gone, so its pointer is only looked up, and before a new window can be allocated
  // at the same address.
  EXPECT_FALSE(probe->IsBadView(bad));
  CDeviceWindow* good = Window(probe, "Probe", "p");
  EXPECT_TRUE(M.CheckView(good));
}

}  // namespace
