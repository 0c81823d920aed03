// The front end's small menu for changing floppy disks while a program runs, and for ending the
// run. It is drawn over the PC's screen by the front end (never into the PC's video memory) and
// takes BIOS key words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screen/screen_model.h"

namespace frontend {

// A medium the user can put into a drive: a host folder, or none (empty path: the drive is left
// empty).
struct MediaEntry {
  std::string name;
  std::string host_path;
};

// A floppy drive of the run and the medium in it now (empty: none).
struct FloppyDrive {
  char letter = 'A';
  std::string host_path;
};

class MediaChooser {
 public:
  enum class Outcome {
    kOpen,    // the menu stays
    kClose,   // back to the program, nothing changed
    kChange,  // put chosen() into drive(); then MediumChanged() or ShowError()
    kQuit,    // end the run
  };

  MediaChooser(std::vector<FloppyDrive> drives, std::vector<MediaEntry> media);

  // Up and Down move, Enter or the entry's digit chooses, Tab and Left/Right pick the drive, Q
  // ends the run, Esc goes back.
  Outcome Key(uint16_t bios_key);

  // The menu opens again: no message, the medium in the drive selected.
  void Reopen();

  char drive() const;
  const MediaEntry& chosen() const { return media_[static_cast<size_t>(chosen_)]; }
  // The change asked for by kChange succeeded: the drive now holds chosen().
  void MediumChanged();
  void ShowError(std::string message) { message_ = std::move(message); }

  // The menu as a box of code page 437 cells with colour attributes.
  CellBox Picture() const;

 private:
  Outcome Choose(int item);
  int items() const { return static_cast<int>(media_.size()) + 1; }  // the media, then Quit

  std::vector<FloppyDrive> drives_;
  std::vector<MediaEntry> media_;
  size_t drive_ = 0;
  int selected_ = 0;
  int chosen_ = 0;
  std::string message_;
};

}  // namespace frontend
