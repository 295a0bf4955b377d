#include "core/Reg.h"

#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/SafeFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<REG_ENTRY> g_table;
std::string g_fileName; // built once, kept for RegSave

constexpr size_t kNameMax = sizeof(REG_ENTRY::name) - 1; // 79
constexpr size_t kTextMax = sizeof(REG_ENTRY::text) - 1; // 1023

const std::string& FileName()
{
    if (g_fileName.empty())
        g_fileName = ProgramFileWithExtension(".SETTINGS");
    return g_fileName;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII case-insensitive comparison of an entry's name with a key, the key cut like a setter cuts it.
bool SameName(const char* entryName, const char* key)
{
    for (size_t i = 0; i < kNameMax; ++i) {
        char a = entryName[i], b = key[i];
        if (Lower(a) != Lower(b))
            return false;
        if (a == '\0')
            return true;
    }
    return entryName[kNameMax] == '\0';
}

// A record read from a file is kept when its name, within its field, is a non-empty printable text.
// A name or text that fills its whole field is cut by its last byte; otherwise every byte stays as
// read, so a saved table loads back byte for byte.
bool SoundRecord(REG_ENTRY& e)
{
    if (!std::memchr(e.name, '\0', sizeof e.name))
        e.name[kNameMax] = '\0';
    if (!std::memchr(e.text, '\0', sizeof e.text))
        e.text[kTextMax] = '\0';
    if (e.name[0] == '\0')
        return false;
    for (const char* p = e.name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

REG_ENTRY* Find(const char* key)
{
    int i = FindSetting(key);
    return i < 0 ? nullptr : &g_table[static_cast<size_t>(i)];
}

// The entry named key, appended with only its name set when there is none.
REG_ENTRY& FindOrAppend(const char* key)
{
    if (REG_ENTRY* e = Find(key))
        return *e;
    REG_ENTRY e;
    std::memset(&e, 0, sizeof e);
    if (key)
        std::strncpy(e.name, key, kNameMax);
    g_table.push_back(e);
    return g_table.back();
}

} // namespace

void RegLoad()
{
    ReadOpen why = ReadOpen::Ok;
    FILE* f = OpenRegularFile(FileName(), &why);
    if (!f && why == ReadOpen::NotRegular)
        NotRegularFileError(FileName()); // the defaults are used
    if (!f)
        return;
    std::vector<REG_ENTRY> loaded;
    REG_ENTRY e;
    while (std::fread(&e, sizeof e, 1, f) == 1) {
        if (SoundRecord(e))
            loaded.push_back(e);
    }
    std::fclose(f);
    g_table.swap(loaded);
}

bool RegSave()
{
    CSafeFile out;
    if (!out.Open(FileName(), "wb") && out.Refused()) {
        out.ReportRefusal();
        return false;
    }
    bool ok = out.File() != nullptr;
    if (ok) {
        if (!g_table.empty())
            ok = std::fwrite(g_table.data(), sizeof(REG_ENTRY), g_table.size(), out.File()) == g_table.size();
        ok = out.Commit() && ok;
    }
    if (!ok)
        UI().MessageBox("KivoLathe", "No write permission in App-folder", MsgIcon::None, MsgButtons::Ok);
    return ok;
}

std::string RegFileName()
{
    return FileName();
}

int FindSetting(const char* name)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < g_table.size(); ++i)
        if (SameName(g_table[i].name, name))
            return static_cast<int>(i);
    return -1;
}

bool RegGetBool(const char* key, bool def)
{
    const REG_ENTRY* e = Find(key);
    return e ? e->boolean != 0 : def;
}

int RegGetInt(const char* key, int def)
{
    const REG_ENTRY* e = Find(key);
    return e ? e->integer : def;
}

double RegGetFloat(const char* key, double def)
{
    const REG_ENTRY* e = Find(key);
    if (!e)
        return def;
    // A number that is not finite can only come from a damaged file.
    return std::isfinite(e->value) ? e->value : def;
}

std::string RegGetString(const char* key, const char* def)
{
    const REG_ENTRY* e = Find(key);
    if (!e)
        return def ? def : "";
    return std::string(e->text, strnlen(e->text, sizeof e->text));
}

void RegSetBool(const char* key, bool value)
{
    FindOrAppend(key).boolean = value ? 1 : 0;
}

void RegSetInt(const char* key, int value)
{
    FindOrAppend(key).integer = value;
}

void RegSetFloat(const char* key, double value)
{
    FindOrAppend(key).value = value;
}

void RegSetString(const char* key, const char* value)
{
    REG_ENTRY& e = FindOrAppend(key);
    size_t n = value ? strnlen(value, kTextMax) : 0;
    if (n)
        std::memcpy(e.text, value, n);
    // The rest of the field is cleared, so no piece of an older, longer text stays in the file.
    std::memset(e.text + n, 0, sizeof e.text - n);
}

void RegSetString(const char* key, const std::string& value)
{
    RegSetString(key, value.c_str());
}

int RegCount()
{
    return static_cast<int>(g_table.size());
}

const REG_ENTRY& RegEntry(int index)
{
    return g_table.at(static_cast<size_t>(index));
}

void RegClear()
{
    g_table.clear();
    g_fileName.clear();
}

std::string RegDefaultText(const RegTextKey& k)
{
    std::string def = k.def ? k.def : "";
    if (!k.homeRooted)
        return def;
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "";
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + def;
}

std::string RegGet(const RegTextKey& k)
{
    if (FindSetting(k.name) < 0)
        return RegDefaultText(k);
    return RegGetString(k.name, "");
}

std::string RecentFileKey(int i)
{
    return "File" + std::to_string(i);
}

int RegGetUseTask()
{
    return RegGetInt(RegKeys::UseTask, DefaultTaskCount());
}
