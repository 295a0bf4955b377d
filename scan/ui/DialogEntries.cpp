#include "scan/ui/DialogEntries.h"

#include "core/Errorandhelp.h"
#include "core/Units.h"

#include <QLineEdit>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

bool ReadEntryNumber(const std::string& text, double& value)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    const size_t e = text.find_last_not_of(" \t");
    std::string s = text.substr(b, e - b + 1);
    for (char& c : s)
        if (c == ',') c = '.';
    // Only the plain decimal form: sign, digits, one point, an exponent.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double v = strtod_l(s.c_str(), &end, cLocale);
    if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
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
    mm = ToMillimetres(v);
    return true;
}
