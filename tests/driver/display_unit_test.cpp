// What the display draws for a sinogram and a slice, through recording
// drivers: titles, labels, the whole array of any size, and the line that
// announces a sinogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/display.hpp"
#include "gs/gs.hpp"
#include "gs/gs_state.hpp"
#include "support/test_support.hpp"
#include "tg/core_fixture.hpp"

namespace zef {
namespace {

// Each test starts with the graphics and colours defined and the log empty, so the recorded calls
// are only those its own display call makes.
class DisplayDrawing : public test::TgCoreTest {
 protected:
  void SetUp() override {
    TgCoreTest::SetUp();
    open_both();
    GS_DEF_GRAPHICS(status);
    GS_DEF_COLOURS(status);
    ASSERT_EQ(status, STATUS_GOOD);
    // Setup records calls of its own; without this clear, the counts of masked_cell_array and
    // update lines would include them.
    log.clear();
  }
  // Collects the text of every "window text " record, taken between the first '[' and the last
  // ']', so a text that itself holds ']' stays whole; records of other calls are skipped.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const std::string& line : log) {
      if (!line.starts_with("window text ")) continue;
      const std::size_t open = line.find('[');
      t.push_back(line.substr(open + 1, line.rfind(']') - open - 1));
    }
    return t;
  }
  bool drew(const std::string& text) const {
    const std::vector<std::string> t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Returns whole records, not just their text, so a test can check a record's arguments with
  // starts_with.
  std::vector<std::string> calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : log)
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }
};

TEST_F(DisplayDrawing, ASinogramLargerThan2048BinsAndProjectionsIsShownWhole) {
  constexpr int kBins = 2500;
  constexpr int kProjections = 2100;
  std::vector<float> sinogram(static_cast<std::size_t>(kBins) * kProjections);
  // Each value is its bin index over kBins, so each projection ramps from 0 up to 2499/2500.
  for (std::size_t i = 0; i < sinogram.size(); ++i) sinogram[i] = static_cast<float>(i % kBins) / kBins;
  test::ConsoleCapture console;
  zef_display_sinogram(17, kBins, kProjections, sinogram, status);
  EXPECT_EQ(console.text(), "Displaying sinogram\n");
  ASSERT_EQ(status, STATUS_GOOD);
  const std::vector<std::string> images = calls("window masked_cell_array");
  ASSERT_EQ(images.size(), 1u);
  // The record must show the full 2500 x 2100 array from cell 1,1, so neither dimension is cut at
  // 2048.
  EXPECT_TRUE(images[0].starts_with("window masked_cell_array unmasked 0 0 2500 2100 2500x2100 from 1,1 shown 2500x2100"))
      << images[0];
  for (const char* t : {"First Sinogram of pass", "Bins", "Projections", "Absorption", "2500", "2000"})
    EXPECT_TRUE(drew(t)) << t;
  EXPECT_EQ(calls("window update").size(), 1u);
  EXPECT_EQ(calls("ps update").size(), 0u);  // no -PS file on this page
}

TEST_F(DisplayDrawing, ASliceIsTitledByItsNumber) {
  struct Case {
    std::int32_t slice;
    const char* title;
  };
  // The number fills a right-aligned field of six characters after "Slice ": 5 gets five leading
  // spaces, and 123456 fills the field exactly.
  for (const Case& c : {Case{5, "Slice      5"}, Case{123456, "Slice 123456"}}) {
    log.clear();
    const std::vector<float> values(30u * 20u, 1.0f);
    test::ConsoleCapture console;
    zef_display_slice(c.slice, 30, 20, values, status);
    EXPECT_EQ(console.text(), "");
    ASSERT_EQ(status, STATUS_GOOD);
    EXPECT_TRUE(drew(c.title)) << c.title;
    for (const char* t : {"X-axis", "Y-axis", "Absorption"}) EXPECT_TRUE(drew(t)) << t;
    ASSERT_EQ(calls("window masked_cell_array").size(), 1u);
    EXPECT_TRUE(calls("window masked_cell_array")[0].starts_with("window masked_cell_array unmasked 0 0 30 20 30x20"));
  }
}

TEST_F(DisplayDrawing, NothingIsDrawnAfterAFailure) {
  const std::vector<float> values(30u * 20u, 1.0f);
  // Any value other than STATUS_GOOD counts as a failure here.
  status = 9991010;
  test::ConsoleCapture console;
  zef_display_sinogram(1, 30, 20, values, status);
  zef_display_slice(1, 30, 20, values, status);
  EXPECT_EQ(console.text(), "");
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace zef
