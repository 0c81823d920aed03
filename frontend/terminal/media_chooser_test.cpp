#include "frontend/terminal/media_chooser.h"

#include <gtest/gtest.h>

namespace frontend {
namespace {

constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kUp = 0x4800;

std::string Text(const CellBox& box) {
  std::string s;
  for (int r = 0; r < box.rows; ++r) {
    for (int c = 0; c < box.cols; ++c) s += static_cast<char>(box.at(r, c).ch);
    s += '\n';
  }
  return s;
}

const std::vector<MediaEntry> kMedia = {{"Program disk", "/m/program"}, {"No disk", ""}};

TEST(MediaChooserTest, TabPicksTheDriveAndTheChangeGoesToIt) {
  MediaChooser chooser({{'A', "/m/program"}, {'B', ""}}, kMedia);
  EXPECT_NE(Text(chooser.Picture()).find("Drive A:"), std::string::npos);
  EXPECT_NE(Text(chooser.Picture()).find("Program disk  (in the drive)"), std::string::npos);
  EXPECT_EQ(chooser.Key(kTab), MediaChooser::Outcome::kOpen);
  std::string text = Text(chooser.Picture());
  EXPECT_NE(text.find("Drive B:"), std::string::npos);
  EXPECT_NE(text.find("No disk  (in the drive)"), std::string::npos);
  EXPECT_EQ(chooser.Key('1'), MediaChooser::Outcome::kChange);
  EXPECT_EQ(chooser.drive(), 'B');
  EXPECT_EQ(chooser.chosen().host_path, "/m/program");
  chooser.MediumChanged();
  EXPECT_NE(Text(chooser.Picture()).find("Program disk  (in the drive)"), std::string::npos);
  // Up from the first entry wraps to the last, which ends the run.
  chooser.Key(kUp);
  EXPECT_EQ(chooser.Key(kEnter), MediaChooser::Outcome::kQuit);
}

TEST(MediaChooserTest, WithoutFloppyDrivesOnlyEndingTheRunIsOffered) {
  MediaChooser chooser({}, kMedia);
  EXPECT_NE(Text(chooser.Picture()).find("No floppy drive in this run"), std::string::npos);
  EXPECT_EQ(chooser.Key(kEnter), MediaChooser::Outcome::kQuit);  // the selection starts there
  EXPECT_EQ(chooser.Key('1'), MediaChooser::Outcome::kOpen);
  EXPECT_NE(Text(chooser.Picture()).find("This PC has no floppy drive."), std::string::npos);
  EXPECT_EQ(chooser.Key(0x011B), MediaChooser::Outcome::kClose);
}

// A long reason for a failed change is wrapped inside the frame, every word of it kept.
TEST(MediaChooserTest, ALongErrorIsWrappedInsideTheFrame) {
  MediaChooser chooser({{'A', "/m/program"}}, kMedia);
  const std::string error =
      "drive A: cannot use /home/someone/a/long/path/to/a/disk/folder: No such file or directory";
  chooser.ShowError(error);
  CellBox box = chooser.Picture();
  std::string text = Text(box);
  std::string joined;
  for (int r = 0; r < box.rows; ++r) {
    std::string row = text.substr(static_cast<size_t>(r) * (box.cols + 1), box.cols);
    size_t start = row.find_first_not_of(' ', 1);
    if (r > 0 && r < box.rows - 1 && box.at(r, 2).attr == 0x1E && start != std::string::npos) {
      joined += (joined.empty() ? "" : " ") +
                row.substr(start, row.find_last_not_of(" \xBA") - start + 1);
    }
  }
  EXPECT_EQ(joined, error);
}

}  // namespace
}  // namespace frontend
