#pragma once

#include <cstdint>
#include <string_view>

#include "ui/screen_state.h"

namespace ui {

// Plays a music string on the speaker and returns when its last note has ended.
//
// Commands (letters in either case, blanks ignored):
//   ML MN MS   legato (whole length), normal (7/8 sounding), staccato (3/4 sounding); MF and MB
//              are accepted and the string always plays in the foreground
//   Tn         tempo, 32-255 quarter notes a minute (120 at first)
//   Ln         length, 1-64: 1 whole note, 4 a quarter (4 at first)
//   On < >     octave 0-6 (4 at first), one octave down, up
//   A-G        a note; # or + sharp, - flat; then an optional length and dots (each adds half)
//   Nn         note number 1-84 (0 a rest) in the current length
//   Pn         a rest of length n, with dots
// Values out of range are ignored, unknown characters skipped.
void PlayTune(Screen& s, std::string_view music);

// The frequency of a note in this notation: octave 0-6, semitone 0-11 from C. Octave 6 holds the
// whole-number frequencies C 4186 Hz to B 7902 Hz; each lower octave halves them, rounding up
// when the last bit shifted out is 1 (octave 3: C 523 Hz ... A 880 Hz, B 988 Hz).
uint32_t NoteFrequency(int octave, int semitone);

// How long a note of the given length lasts at the given tempo, dots included.
uint64_t NoteDurationUs(int tempo, int length, int dots);

}  // namespace ui
