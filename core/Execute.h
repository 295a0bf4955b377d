#pragma once
// Starting other programs and opening documents.

// Starts `file`: an executable file is run directly with `parameter` (may be null) as its one
// argument; any other existing file is opened with the desktop's default application. The name
// "NOTEPAD.EXE" (any case) with a parameter opens the parameter document in the desktop's text
// editor. Failures are shown in a box captioned "Run Error"; nothing is returned. When the desktop
// opens no document (no xdg-open), the box says so and names the package xdg-utils.
void ExecuteProgram(const char* file, const char* parameter);

// Start-up of the process, called first by the program's main: the signal SIGXFSZ is ignored,
// so a write beyond the file-size limit (ulimit -f) fails and its writer reports the failure and
// removes its temporary file, instead of the signal ending the program and losing unsaved work.
void InitProcessSignals();
