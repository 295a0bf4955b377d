#pragma once
// Starting other programs and opening documents.

#include <string>

// Starts `file`: an executable file is run directly with `parameter` (may be null) as its one
// argument; any other existing file is opened with the desktop's default application. The name
// "NOTEPAD.EXE" (any case) with a parameter opens the parameter document in the desktop's text
// editor (the user interface's OpenTextDocument). Failures are shown in a box captioned
// "Run Error"; nothing is returned. When the desktop opens no document (no xdg-open), the box
// says so and names the package xdg-utils.
void ExecuteProgram(const char* file, const char* parameter);

// Why nothing could open `document`: "   Program not found:   xdg-open", what to install (the
// package xdg-utils, and a text editor when textFile) and the file.
std::string NoOpenerText(const std::string& document, bool textFile);

// Starts the desktop's text editor on an existing file, without a shell and detached from any
// terminal, the file always one argument: first the application set as the default for
// text/plain (`xdg-mime query default text/plain`, its desktop entry's Exec line), then $VISUAL
// or $EDITOR unless it is an editor that needs a terminal. Entries that run in a terminal are
// passed over. False when none of them could be started; the caller then tries the desktop's
// opener. xdg-open is not asked first because it goes by the file's type, and desktops take
// names such as *.nc for data files of other programs.
bool OpenInTextEditor(const std::string& file);

// Start-up of the process, called first by the program's main: the signal SIGXFSZ is ignored,
// so a write beyond the file-size limit (ulimit -f) fails and its writer reports the failure and
// removes its temporary file, instead of the signal ending the program and losing unsaved work.
void InitProcessSignals();
