/*
 * Holds the installed user interface, the identity of the GUI thread and a list of waiting error
 * texts. Installing swaps the interface pointer and records the calling thread, which IsGuiThread
 * compares against. Reports can be queued on one thread and shown on another, so a mutex guards
 * the list, while the pointer is atomic.
 */
#include "core/CUserInterface.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Answers every prompt without a desktop: texts go to stderr, questions are cancelled.
class CConsoleUserInterface final : public CHeadlessUserInterface {
public:
    int MessageBox(const std::string& caption, const std::string& text, MsgIcon,
                   MsgButtons buttons) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        switch (buttons) {
        case MsgButtons::Ok:
            return mrOk;
        case MsgButtons::YesNo:
            return mrNo;
        default:
            return mrCancel;
        }
    }
};

CConsoleUserInterface g_console;
std::atomic<CUserInterface*> g_ui{&g_console};
std::atomic<bool> g_guiThreadSet{false};
std::thread::id g_guiThread;

struct QueuedError {
    std::string caption, text;
};
std::mutex g_queueMutex;
std::vector<QueuedError> g_queue;

} // namespace

CUserInterface& UI() { return *g_ui.load(std::memory_order_acquire); }

CUserInterface* InstallUserInterface(CUserInterface* ui)
{
    g_guiThread = std::this_thread::get_id();
    // The thread id is a plain variable, so it is written before this release store; a reader that
    // sees the flag set also sees the id.
    g_guiThreadSet.store(true, std::memory_order_release);
    CUserInterface* old = g_ui.exchange(ui ? ui : &g_console, std::memory_order_acq_rel);
    // The console object is reported as nullptr, which InstallUserInterface accepts to bring it
    // back.
    return old == &g_console ? nullptr : old;
}

bool IsGuiThread()
{
    if (!g_guiThreadSet.load(std::memory_order_acquire))
        return true;
    return std::this_thread::get_id() == g_guiThread;
}

void QueueErrorReport(const std::string& caption, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back({caption, text});
}

int ShowQueuedErrors()
{
    std::vector<QueuedError> pending;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        // Swapping under the lock and showing afterwards leaves the mutex free while a box is
        // open; a report queued meanwhile waits for the next call.
        pending.swap(g_queue);
    }
    for (const QueuedError& e : pending)
        UI().MessageBox(e.caption, e.text, MsgIcon::Error, MsgButtons::Ok);
    return static_cast<int>(pending.size());
}

int QueuedErrorCount()
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    return static_cast<int>(g_queue.size());
}
