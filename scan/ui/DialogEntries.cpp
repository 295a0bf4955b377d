/*
 * Turns the text of a dialog field into a number in three layers: parsing, refusal with a message
 * and the focus put back, and conversion to millimetres.
 */
#include "scan/ui/DialogEntries.h"

#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Units.h"

#include <QLineEdit>

bool ReadEntryNumber(const std::string& text, double& value)
{
    return ParseEntryNumber(text, value);
}

bool ReadEntry(QLineEdit* edit, const char* name, double& value)
{
    const std::string text = edit->text().toStdString();
    if (ReadEntryNumber(text, value)) return true;
    ErrorMessage("\"%s\" is not a number.\n\nPlease enter a number for \"%s\".", text.c_str(), name);
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool ReadLengthEntry(QLineEdit* edit, const char* name, double& mm)
{
    double v = 0.0;
    if (!ReadEntry(edit, name, v)) return false;
    // Written after acceptance only, so a refusal leaves the caller's value alone.
    mm = ToMillimetres(v);
    return true;
}
