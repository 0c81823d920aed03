#pragma once

// The removal's journal: a one-line file on C: naming the directory being removed, made before
// the first product file is erased and erased as the removal ends. Its name says how far the
// removal came: C:\QVREMOVE.$R1 while the files are erased and the AUTOEXEC.BAT step is to come,
// C:\QVREMOVE.$R2 once that step is settled. A removal stopped on the way (the disk gone, the
// machine switched off) leaves it, and the next removal finishes the job from it: it offers the
// directory when the product's main file, which the search looks for, is gone, erases what is
// left, offers the AUTOEXEC.BAT step unless it was settled, and hands off to Bootmoat.
// The journal moves from one name to the other by a rename, so it always names the directory.

#include <string_view>

#include "qvcopy/shared/qvcopy_state.h"

namespace removal {

inline constexpr std::string_view kErasingJournal = "C:\\QVREMOVE.$R1";
inline constexpr std::string_view kHandOffJournal = "C:\\QVREMOVE.$R2";

// At the start of the removal: reads the journal a stopped removal left, completes an
// AUTOEXEC.BAT restore that was stopped between its renames (RepairStoppedAutoexec), and moves
// the journal on when that completed the restore its removal had begun.
void TakeUpStoppedRemoval(qvcopy::QvCopy& q);

// The directory of the stopped removal when it lies on drive `drive` and holds no QVMAIN.EXE;
// empty otherwise.
std::string StoppedRemovalOn(qvcopy::QvCopy& q, char drive);

// Whether dir, a directory as the removal names it, is the one the journal names.
bool JournalNames(const qvcopy::QvCopy& q, std::string_view dir);

// Before the first erase: a journal naming TargetDir. One that this removal finishes stays as
// it is; any other is replaced. A journal that cannot be written is given up: the removal then
// goes on as it would without one.
void BeginJournal(qvcopy::QvCopy& q);

// The AUTOEXEC.BAT step is settled (the backup restored or on its way, the restore declined, or
// no backup to restore): the journal moves on to the hand-off. Called again it does nothing.
// A restore that failed is not settled: the next removal offers it again.
void AutoexecSettled(qvcopy::QvCopy& q);
// A restore that failed after its backup was on its way: the journal moves back.
void AutoexecNotSettled(qvcopy::QvCopy& q);

// Whether the stopped removal this run finishes had settled its AUTOEXEC.BAT step already.
bool AutoexecSettledBefore(const qvcopy::QvCopy& q);

// As the removal ends, whichever way: the journal goes. False when its erase was refused (the
// file stays, but this run no longer keeps it).
bool EndJournal(qvcopy::QvCopy& q);

}  // namespace removal
