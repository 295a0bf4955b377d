#pragma once
// Starting other programs and opening documents.

#include <functional>
#include <string>
#include <vector>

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

// A program as a command line or a desktop entry names it: a name with a "/" as it stands, a bare
// name looked up in PATH as a shell would. Its path when that is an executable file, else empty.
std::string FindProgram(const std::string& program);

// Starts args[0] (a path) with the rest as its arguments, without a shell, and waits for it on a
// thread of its own, so it never lingers as a zombie. detached: in a session of its own with
// standard input and output on /dev/null, away from any terminal this program runs in. When it
// has ended, onExit (may be empty) is called on that thread with its exit code (128 + the signal
// that ended it). False when it could not be started.
bool StartProgram(const std::vector<std::string>& args, bool detached, std::function<void(int exitCode)> onExit = {});

// Start-up of the process, called first by the program's main: the signal SIGXFSZ is ignored,
// so a write beyond the file-size limit (ulimit -f) fails and its writer reports the failure and
// removes its temporary file, instead of the signal ending the program and losing unsaved work.
void InitProcessSignals();
