#pragma once

#include "ui/screen_state.h"

namespace ui {

// Adapter types:
//   1 MDA               5 EGA, colour mode        9 MCGA with colour display (any other DCC)
//   2 Hercules          6 VGA, monochrome mode   10 EGA with enhanced colour display
//   3 CGA               7 VGA, analog colour     11 VGA, analog mono display in a colour mode
//   4 EGA, mono mode    8 MCGA, analog mono
// Below 3 means a monochrome adapter; 3 is the only type whose video transfers wait for the
// retrace. The first call detects and fills the video context; later calls return the stored type.
int MonitorType(Screen& s);

// Runs the detection unless it has run.
void EnsureVideoContext(Screen& s);

// The monochrome column for types below 3, the colour column otherwise.
ColourSet ColourSetFor(int adapter_type);
// Sets s.colours from MonitorType.
void ChooseColourSet(Screen& s);

}  // namespace ui
