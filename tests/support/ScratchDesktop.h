#pragma once
// A desktop of its own for the tests that start the user's programs: under a root folder the
// user's data and configuration folders (data, config) and a folder for programs (bin); the
// system's folders are ones that do not exist, no desktop is named and no editor is set, so only
// what a test writes there counts. The environment is put back when it goes.

#include "tests/support/EnvScope.h"

#include <filesystem>
#include <fstream>
#include <string>

// A script that writes its argument count and arguments, one a line, into <folder>/args.txt; the
// file appears whole once the script is done.
inline std::filesystem::path WriteRecorder(const std::filesystem::path& folder, const char* name = "record args.sh")
{
    const std::filesystem::path script = folder / name;
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")/args\"\n"
                             "{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                             "mv \"$out.part\" \"$out.txt\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

class ScratchDesktop {
public:
    explicit ScratchDesktop(const std::filesystem::path& root) : m_root(root)
    {
        std::filesystem::create_directories(Data() / "applications");
        std::filesystem::create_directories(Config());
        std::filesystem::create_directories(Bin());
        env.Set("XDG_DATA_HOME", Data().c_str())
            .Set("XDG_DATA_DIRS", (m_root / "no-system-data").c_str())
            .Set("XDG_CONFIG_HOME", Config().c_str())
            .Set("XDG_CONFIG_DIRS", (m_root / "no-system-config").c_str())
            .Set("XDG_CURRENT_DESKTOP", nullptr)
            .Set("VISUAL", nullptr)
            .Set("EDITOR", nullptr);
    }

    std::filesystem::path Data() const { return m_root / "data"; }
    std::filesystem::path Config() const { return m_root / "config"; }
    std::filesystem::path Bin() const { return m_root / "bin"; }

    // Makes a desktop entry with entryLines (its Exec line and any others) the default
    // application for text/plain.
    void SetTextDefault(const std::string& entryLines) const
    {
        std::ofstream(Data() / "applications" / "kl-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\n" << entryLines << "\nMimeType=text/plain;\n";
        std::ofstream(Config() / "mimeapps.list") << "[Default Applications]\ntext/plain=kl-recorder.desktop\n";
    }

    // Further variables for the length of the desktop (set after the ones above, so they win).
    EnvScope env;

private:
    std::filesystem::path m_root;
};
