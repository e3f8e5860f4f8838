// Data the program goes on without (a missing settings file, table, folder
// or archive) or cannot use (a damaged picture, sound or table): where the
// program would otherwise stay silent or name no file, one line naming the
// path goes to the system log and to standard error, once per run.
#pragma once
#include <string>

// The program turns the lines on for its reader; the authoring tool and the
// tests, which report in their own ways, leave them off.
void EnableDataProblemNotes(bool on);

// Writes the line (Shift-JIS) the first time it is given in the run; true
// when it was written.
bool NoteDataProblem(const std::string& line);

// A file the program keeps for its reader (settings, a save, the global
// data) that could not be written: one line naming the file (a system
// path) and the reason, as NoteDataProblem gives it. What was on disk is
// kept, and the line says so.
bool NoteWriteFailure(const std::string& file, const std::string& reason);

// For tests: forgets the lines told so far.
void ForgetDataProblems();
