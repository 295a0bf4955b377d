#pragma once
// Small helpers: numbers and texts, durations, temporary files, processors and memory,
// file names, the program's own path, the polar angle. Numbers never follow the user's locale.

#include <string>

// Replaces every "," of the buffer by "." (the buffer stays changed), then reads its leading
// number (leading blanks skipped, the rest ignored); 0.0 when no number begins the text.
double BufferToDouble(char* buffer);
// BufferToDouble on a copy of the text.
double TextToDouble(const std::string& text);
// A number the user typed into an entry: blanks around it allowed, "," or "." as decimal
// separator, one optional sign, an optional exponent, nothing else, and a finite value.
// False (value untouched) for anything else.
bool ParseEntryNumber(const std::string& text, double& value);
// x in the general decimal form with at most 15 significant digits, always ".". No rounding.
std::string DoubleToText(double x);
// The same digits, never with an exponent: 1.5E20 is "150000000000000000000", 1E-7 is
// "0.0000001". What a controller reads in every word of an NC program.
std::string DoubleToDecimalText(double x);
// x rounded to |n| decimals, halves away from zero.
double RoundDecimals(double x, int n);
// "1 hour 2 min 5 sec"-style text of a duration; pieces of 0 are left out, so below one
// second the text is empty. Without whole hours the text begins with a blank.
std::string FormatSeconds(double seconds);
// The same for a duration in minutes: hours and minutes only.
std::string FormatMinutes(double minutes);

// Creates a new empty file "VLX<unique>.TMP" in the temporary folder and returns its full path
// in a new buffer the caller frees with delete[]; null when it cannot be created.
char* MakeTempFileName();
// Number of processors this process may run on (its CPU affinity; the number the system reports
// where that cannot be read), at least 1.
int ProcessorCount();
// 2 x ProcessorCount(): default and upper bound of the number of compensation jobs.
int DefaultTaskCount();
// Available memory: freeMB whole megabytes available, percentFree of the total, rounded.
void GetMemoryStatus(int& percentFree, int& freeMB);

// These look at the file-name part only (behind the last "/"): "/home/u/jobs.v2/part" has no extension.
// True when the text behind the last "." (the whole name when it has none) equals ext (without
// dot), compared case-insensitively.
bool HasExtension(const std::string& name, const std::string& ext);
// The name without its last "." and what follows; the whole name when nothing would be left
// of the file name (no "." at all, or a "." only as its first character).
std::string RemoveExtension(const std::string& name);
// The folder part of name followed by the file name as stored on disk when an entry matches
// (exactly, else ASCII case-insensitively); the folder part alone when nothing matches.
std::string ResolveFileName(const std::string& name);

// Full path of the running program (from /proc/self/exe unless set otherwise).
std::string ProgramFilePath();
// Points the program path elsewhere (tests); an empty text restores the real one.
void SetProgramFilePath(const std::string& path);
// Folder of the program, ending in "/".
std::string ProgramFolder();
// The program's path with the extension of its file name replaced by ext (like ".SETTINGS"),
// or ext appended when the file name has none.
std::string ProgramFileWithExtension(const char* ext);

// Angle of (x, y) in radians, in [0, 2*pi).
double PolarAngle(double x, double y);
