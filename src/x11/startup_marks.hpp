// Time marks at the ends of the start-up's phases, for the benchmarks' copy of the program alone:
// that copy is compiled with ORVINADE_STARTUP_MARKS and writes its marks to stderr once the first
// frame is out. In the program itself every call here compiles to nothing, so it has no trace,
// option or variable of any kind. It owns only the list of marks; it reads no X state.
#pragma once

namespace orvinade::x11 {

#ifdef ORVINADE_STARTUP_MARKS
// Notes the monotonic clock and the process's CPU time under `phase`, a name that lives for the
// whole run.
void StartupMark(const char* phase);
// Writes every mark so far in one write, a line each: "mark <phase> <nanoseconds of
// CLOCK_MONOTONIC> <user CPU microseconds> <system CPU microseconds>".
void WriteStartupMarks();
#else
inline void StartupMark(const char*) {}
inline void WriteStartupMarks() {}
#endif

}  // namespace orvinade::x11
