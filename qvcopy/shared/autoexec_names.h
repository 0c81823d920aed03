#pragma once

// The names C:\AUTOEXEC.BAT passes through while the installation rewrites it or the removal puts
// its backup back, and the repair of what a run stopped between two of those renames left.

#include <string_view>

#include "qvcopy/shared/qvcopy_state.h"

namespace qvcopy {

inline constexpr std::string_view kAutoexec = "C:\\AUTOEXEC.BAT";
inline constexpr std::string_view kAutoexecBackup = "C:\\AUTOEXEC.QV";
// The new AUTOEXEC.BAT, written whole under this name before anything is renamed.
inline constexpr std::string_view kNewAutoexec = "C:\\AUTOEXEC.$QV";
// An earlier AUTOEXEC.QV while the old AUTOEXEC.BAT takes its name.
inline constexpr std::string_view kEarlierBackup = "C:\\AUTOEXEC.$QB";
// The removal's backup on its way back to AUTOEXEC.BAT.
inline constexpr std::string_view kReturningBackup = "C:\\AUTOEXEC.$QR";

// Whether a file is there, by FileExists: -1 there, 0 not there, 1 the search failed (it says
// nothing about the file).
int Presence(QvCopy& q, std::string_view path);

// DOS's rename never replaces a file, so AUTOEXEC.BAT has a moment without its name; a run that
// stops there (the disk gone) leaves the file it was to become whole under its own name. Run at
// the start of every AUTOEXEC step: a missing AUTOEXEC.BAT takes a whole AUTOEXEC.$QV, else the
// removal's AUTOEXEC.$QR; an AUTOEXEC.$QR beside AUTOEXEC.BAT (the removal stopped before its
// erase) goes back under a free AUTOEXEC.QV, and beside an AUTOEXEC.QV (a copy of a read-only
// backup, which stays) is erased; an earlier copy set aside goes back under
// AUTOEXEC.QV when that name is free and is erased beside one. A failing call leaves the rest as
// it is; the step then goes on as usual.
void RepairStoppedAutoexec(QvCopy& q);

}  // namespace qvcopy
