// Snapshots on the real window against the card in this process: stored and
// recalled through the menu and the keys, a recall as one move, the
// comparison with the mix as it was, names in the menu, and an empty slot
// refused with the reason.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "console/WindowFixture.h"
#include "platform/vcl/Dialogs.h"
#include "settings/Snapshots.h"
#include "support/MouseScript.h"

namespace {

using namespace device;
using faderon::TfrmMain;

class Messages : public vcl::IDialogs {
 public:
  int MessageDlg(const std::string& text, vcl::TMsgDlgType, vcl::TMsgDlgButtons) override {
    said.push_back(text);
    return vcl::mrOk;
  }
  bool ExecuteFileDialog(vcl::TFileDialogRequest&) override { return false; }
  std::vector<std::string> said;
};

class ConsoleSnapshots : public console_test::WindowTest {
 protected:
  void SetUp() override {
    previous_ = vcl::SetDialogs(&messages_);
    WindowTest::SetUp();
    options_.voices = 3;
    NewCard();
    Make();
    testing_vcl::ShowForm(*form_);
  }
  void TearDown() override {
    WindowTest::TearDown();
    vcl::SetDialogs(previous_);
  }
  console::TConsole& Con() { return form_->Console(); }
  vcl::TMenuItem& Item(const std::string& name) {
    for (const auto& item : form_->miSnapshots->Items()) {
      if (item->Name == name) return *item;
    }
    throw std::logic_error("no menu item " + name);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(vcl::WidgetOf(*form_), key, modifiers);
  }
  // A move of the user's: the Wave fader and the first output's mute.
  void Mix(int waveVolume, bool out1Muted) {
    Con().Moves.GestureStarts();
    Con().Strips.sldVolSourceChange(console::kWave, waveVolume);
    Con().Port.SetParam(dpOut1Mute, out1Muted);
    Con().Moves.EndStep();
  }
  int WaveVolume() { return MixVolume(Con().Port.GetParam(dpWaveMix)); }

  Messages messages_;
  vcl::IDialogs* previous_ = nullptr;
};

TEST_F(ConsoleSnapshots, StoreRecallAndCompareThroughTheKeysAndTheMenu) {
  Mix(50, false);
  Key(Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(std::filesystem::is_regular_file(UserDir() + "Snapshots/2.fdn"));
  Mix(100, true);
  const std::size_t steps = Con().Moves.UndoCount();

  Key(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(WaveVolume(), 50);
  EXPECT_EQ(Con().Port.GetParam(dpOut1Mute), 0u);
  EXPECT_EQ(form_->sldVolWave->Current(), 50) << "the fader shows the card";
  EXPECT_EQ(Con().Moves.UndoCount(), steps + 1) << "a recall is one move";

  // The comparison: the mix as it was, then the snapshot again.
  ASSERT_TRUE(Item("miCompareSnapshot").Enabled);
  Item("miCompareSnapshot").Click();
  EXPECT_EQ(WaveVolume(), 100);
  EXPECT_EQ(Con().Port.GetParam(dpOut1Mute), 1u);
  EXPECT_TRUE(Item("miCompareSnapshot").Checked);
  Item("miCompareSnapshot").Click();
  EXPECT_EQ(WaveVolume(), 50);
  EXPECT_FALSE(Item("miCompareSnapshot").Checked);

  // Taken back step by step: the comparisons, then the recall.
  ASSERT_TRUE(Con().Undo());
  ASSERT_TRUE(Con().Undo());
  EXPECT_EQ(WaveVolume(), 50);
  ASSERT_TRUE(Con().Undo());
  EXPECT_EQ(WaveVolume(), 100);
  EXPECT_EQ(Con().Port.GetParam(dpOut1Mute), 1u);

  // The menu's items do what the keys do.
  Mix(20, false);
  Item("miStoreSnapshot7").Click();
  Mix(90, false);
  Item("miRecallSnapshot7").Click();
  EXPECT_EQ(WaveVolume(), 20);
  EXPECT_TRUE(messages_.said.empty()) << messages_.said.front();
}

TEST_F(ConsoleSnapshots, AnEmptySlotIsRefusedWithTheReasonAndChangesNothing) {
  Mix(70, false);
  const std::size_t steps = Con().Moves.UndoCount();
  Key(Qt::Key_5, Qt::ControlModifier);
  ASSERT_EQ(messages_.said.size(), 1u);
  EXPECT_EQ(messages_.said[0], "snapshot 5 is empty (store one first)");
  EXPECT_EQ(WaveVolume(), 70);
  EXPECT_EQ(Con().Moves.UndoCount(), steps);
  EXPECT_FALSE(Item("miCompareSnapshot").Enabled) << "nothing recalled to compare with";
}

// The menu shows each slot's name and whether it holds a snapshot, as the
// keeper has them when the menu opens.
TEST_F(ConsoleSnapshots, TheMenuNamesTheSlots) {
  Key(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier);
  settings::TSnapshotStore(UserDir() + "Snapshots/").Name(1, "Verse");
  settings::TSnapshotStore(UserDir() + "Snapshots/").Name(3, "Bridge");
  form_->mOptionsMenu.OnPopup(nullptr);
  EXPECT_EQ(Item("miRecallSnapshot1").Caption, "Recall 1: Verse");
  EXPECT_EQ(Item("miRecallSnapshot2").Caption, "Recall 2 (empty)");
  EXPECT_EQ(Item("miStoreSnapshot3").Caption, "Store 3: Bridge (empty)");
  EXPECT_EQ(Item("miRecallSnapshot8").ShortCut, "Ctrl+8");
  EXPECT_EQ(Item("miStoreSnapshot8").ShortCut, "Ctrl+Shift+8");
}

}  // namespace
