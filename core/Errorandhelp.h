#pragma once
// Error boxes and help documents.

// Formats its arguments printf-style (at most 3999 characters; longer texts are cut) and shows
// them in a modal box with the caption "Velmarix Error Message", the error icon and an OK button.
// Returns 1 once the box is closed, so failing operations can end with `return ErrorMessage(...)`.
// From a thread other than the GUI thread the text is queued (QueueErrorReport) and 1 is returned
// at once; the GUI thread shows it later with ShowQueuedErrors.
int ErrorMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Shows the system's text for the calling thread's last error code (errno) in a box with the
// caption "Velmarix Last Error", the information icon and an OK button.
void ShowLastError();

// Opens a help document with the desktop's default application. The path is folder + file when
// the folder ends with "/" (or "\"), else folder + "/" + file. Every failure is reported in an
// error box; nothing is returned. When nothing opens the document, the box adds why (no xdg-open,
// what to install) and the file.
void OpenHelpFile(const char* file, const char* folder);
