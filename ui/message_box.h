#pragma once

#include <string_view>

#include "ui/screen_state.h"

namespace ui {

constexpr std::string_view kErrorTune = "MLT255L48O3AF";
constexpr uint8_t kProblemAttr = 0x4F;  // bright white on red
constexpr uint8_t kButtonAttr = 0x0F;   // bright white on black

// Two short tones, 880 Hz then 699 Hz of about 19.6 ms each; returns when both have sounded.
void ErrorBeep(Screen& s);

// Sets msg_line and msg_count: two lines, or three when line3 is not empty.
void SetMessage(Screen& s, std::string_view line1, std::string_view line2,
                std::string_view line3 = {});

// The red "PROBLEM!" box over a black shadow, msg_count (1-3) centred lines, an "<  OK  >"
// button; any key closes it and the screen under it comes back exactly. last_key is 0 after.
//
// The box is rows 9-15, columns 15-65, its lines centred in columns 17-64: p blanks, the line
// and p blanks, p being half the free columns rounded to even; the blanks never reach past
// column 64 (a line of 1, 5, 9... characters keeps its last blank off the frame). A line longer
// than those 48 columns widens the box evenly around the screen's centre, up to columns 1-79, so
// that no line is written over the frame; longer lines than that are cut to 76 characters.
void ShowProblem(Screen& s);

}  // namespace ui
