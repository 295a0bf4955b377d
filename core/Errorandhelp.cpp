/*
 * Formats error texts and brings them to the user, directly on the GUI thread or through the error
 * queue from other threads. Opening a help document checks the folder, then the file, then asks
 * the user interface to open it, and stops at the first failure with a report through
 * ErrorMessage.
 */
#include "core/Errorandhelp.h"

#include "core/CUserInterface.h"
#include "core/Execute.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
constexpr int kMessageBufferSize = 4000; // a message holds at most 3999 characters
constexpr const char* kErrorCaption = "Velmarix Error Message";
} // namespace

int ErrorMessage(const char* format, ...)
{
    // One buffer per call: a worker thread may report at the same time as the GUI thread.
    char buffer[kMessageBufferSize];
    // A null format, or a failed conversion below, leads to an empty message instead of undefined
    // content.
    buffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(buffer, sizeof buffer, format, args); // cuts longer texts
        va_end(args);
        if (n < 0)
            buffer[0] = '\0';
    }
    if (!IsGuiThread()) {
        // The queue stores its own string copies, so the local buffer may go away on return.
        QueueErrorReport(kErrorCaption, buffer);
        return 1;
    }
    UI().MessageBox(kErrorCaption, buffer, MsgIcon::Error, MsgButtons::Ok);
    return 1;
}

void ShowLastError()
{
    // Read before anything else, since later calls may overwrite errno. Unlike ErrorMessage, this
    // function never queues, so it belongs on the GUI thread.
    int code = errno;
    std::string text = std::system_category().message(code);
    UI().MessageBox("Velmarix Last Error", text, MsgIcon::Information, MsgButtons::Ok);
}

void OpenHelpFile(const char* file, const char* folder)
{
    // Null arguments count as empty. With an empty folder no separator is added and the folder
    // check is skipped, so a relative file name is looked up from the current directory.
    std::string dir = folder ? folder : "";
    std::string name = file ? file : "";
    std::string path = dir;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += name;

    std::error_code ec;
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
        ErrorMessage("   Path to help file not found (Path %s)   ", dir.c_str());
        return;
    }
    if (!std::filesystem::exists(path, ec)) {
        ErrorMessage("   Help file not found! (File: %s)", path.c_str());
        return;
    }
    if (!UI().OpenDocument(path)) {
        const std::string text = "   Can't load your Internet browser!\n\n      The Velmarix help files can only be\n"
                                 "     viewed with a browser!\n\n" + NoOpenerText(path, false);
        // Passed as an argument, not as the format, because a percent sign in the path would be
        // read as a conversion.
        ErrorMessage("%s", text.c_str());
    }
}
