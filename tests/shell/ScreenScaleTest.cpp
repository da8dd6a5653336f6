/*
 * Tests the scale rules: turning a screen dpi into a whole factor from 1 to 4, parsing scale text,
 * ranking a command-line option above a stored value and the stored value above the dpi, reading
 * the stored value from a registry file, and taking --scale out of the console's arguments.
 */
#include "shell/ScreenScale.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "console/ConsoleNames.h"

namespace {

using faderon::ChooseScale;
using faderon::ParseCommandLine;
using faderon::ParseScale;
using faderon::ScaleForDpi;

TEST(ScreenScale, TheDpiGivesTheNearestWholeFactor) {
  // The table matches rounding dpi/96 to the nearest whole number with halves going up, kept
  // within 1 to 4: 143 gives 1.49 and so 1, 144 gives 1.5 and so 2, 240 gives 2.5 and so 3. Zero
  // and negative values give 1.
  const std::pair<int, int> table[] = {{0, 1},   {-96, 1}, {72, 1},  {95, 1},  {96, 1},    {97, 1},
                                       {120, 1}, {143, 1}, {144, 2}, {168, 2}, {192, 2},   {239, 2},
                                       {240, 3}, {288, 3}, {384, 4}, {480, 4}, {100000, 4}};
  for (const auto& [dpi, scale] : table) EXPECT_EQ(ScaleForDpi(dpi), scale) << dpi << " dpi";
}

TEST(ScreenScale, OnlyWholeNumbersInRangeAreScales) {
  // Only bare digits are accepted: a space, a decimal point or a suffix is refused, and a number
  // too large for an int is refused rather than wrapped.
  const std::pair<const char*, std::optional<int>> table[] = {{"1", 1},
                                                              {"2", 2},
                                                              {"4", 4},
                                                              {"0", std::nullopt},
                                                              {"5", std::nullopt},
                                                              {"-1", std::nullopt},
                                                              {"", std::nullopt},
                                                              {"2.0", std::nullopt},
                                                              {"2x", std::nullopt},
                                                              {" 2", std::nullopt},
                                                              {"99999999999", std::nullopt}};
  for (const auto& [text, scale] : table) EXPECT_EQ(ParseScale(text), scale) << '"' << text << '"';
}

TEST(ScreenScale, TheOptionRulesTheStoreAndTheStoreTheDpi) {
  // The arguments are the option, the stored value and the dpi; the first one present decides, so
  // the dpi matters only when both others are missing.
  EXPECT_EQ(ChooseScale(3, 2, 96), 3);
  EXPECT_EQ(ChooseScale(1, 2, 192), 1);
  EXPECT_EQ(ChooseScale(std::nullopt, 2, 96), 2);
  EXPECT_EQ(ChooseScale(std::nullopt, 1, 288), 1);
  EXPECT_EQ(ChooseScale(std::nullopt, std::nullopt, 192), 2);
}

class StoredScaleTest : public ::testing::Test {
 protected:
  // Writes the value, when there is one, under the last-state key of a registry file in a fresh
  // folder, then reads it back and collects each reason passed to the callback.
  std::optional<int> Read(const std::optional<std::string>& stored) {
    reg::TRegistry r(dir_.filePath("registry.ini").toStdString());
    if (stored) {
      r.RootKey = reg::HKEY_LOCAL_MACHINE;
      EXPECT_TRUE(r.OpenKey(faderon::kLastStateKey, true));
      EXPECT_TRUE(r.WriteString("Scale", *stored));
      r.CloseKey();
    }
    return faderon::ReadStoredScale(r, [this](const std::string& why) { told_.push_back(why); });
  }
  // Each test gets its own temporary folder, so no stored value carries over between tests.
  QTemporaryDir dir_;
  std::vector<std::string> told_;
};

TEST_F(StoredScaleTest, AMissingValueSaysNothing) {
  EXPECT_EQ(Read(std::nullopt), std::nullopt);
  EXPECT_TRUE(told_.empty());
}

TEST_F(StoredScaleTest, AGoodValueIsTaken) {
  EXPECT_EQ(Read("3"), 3);
  EXPECT_TRUE(told_.empty());
}

TEST_F(StoredScaleTest, ABadValueIsIgnoredWithTheReason) {
  EXPECT_EQ(Read("big"), std::nullopt);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0],
            "the stored Scale \"big\" is not a whole number from 1 to 4; the screen's dpi decides");
}

struct CommandLineCase {
  // For cases with an error, `rest` and `scale` are not checked.
  std::vector<std::string> args;
  std::vector<std::string> rest;
  std::optional<int> scale;
  std::string error;
};

TEST(ConsoleCommandLine, TakesTheScaleOutAndLeavesTheFile) {
  // The option is taken in both the "--scale N" and "--scale=N" forms and may come after the file.
  // The word after a bare --scale is always taken as its value, even when it looks like a file.
  const CommandLineCase table[] = {
      {{}, {}, std::nullopt, ""},
      {{"a.fdn"}, {"a.fdn"}, std::nullopt, ""},
      {{"--scale", "2"}, {}, 2, ""},
      {{"--scale=3", "a.fdn"}, {"a.fdn"}, 3, ""},
      {{"a.fdn", "--scale", "1"}, {"a.fdn"}, 1, ""},
      {{"--scale"}, {}, std::nullopt, "--scale needs a whole number from 1 to 4"},
      {{"--scale", "0"}, {}, std::nullopt, "--scale takes a whole number from 1 to 4, not \"0\""},
      {{"--scale=two"}, {}, std::nullopt, "--scale takes a whole number from 1 to 4, not \"two\""},
      {{"--scale", "a.fdn"},
       {},
       std::nullopt,
       "--scale takes a whole number from 1 to 4, not \"a.fdn\""},
  };
  for (const CommandLineCase& c : table) {
    const faderon::TCommandLine line = ParseCommandLine(c.args);
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
    EXPECT_EQ(line.error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(line.args, c.rest);
    EXPECT_EQ(line.scale, c.scale);
  }
}

}  // namespace
