#pragma once
// Reading the number entries of the scan dialogs. An entry holds a decimal number ("," or "."
// as separator, blanks around it allowed) that is finite; anything else is refused with a
// message that names the entry, and the dialog stays open with the entry selected.

#include <string>

class QLineEdit;

// True with the value for a whole, finite number; false for anything else (also empty text).
bool ReadEntryNumber(const std::string& text, double& value);

// Reads the edit; on refusal shows "\"<text>\" is not a number." with the entry's name, puts the
// focus on the edit, selects its text and returns false.
bool ReadEntry(QLineEdit* edit, const char* name, double& value);

// The same for a length in display units; the value is in millimetres.
bool ReadLengthEntry(QLineEdit* edit, const char* name, double& mm);
