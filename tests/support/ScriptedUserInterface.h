#pragma once
// A user interface for tests: every prompt must have been announced with Expect...; the
// answer given there is returned. An unexpected or unanswered prompt fails the test. Every
// message shown is recorded.

#include "core/CUserInterface.h"

#include <deque>
#include <string>
#include <vector>

class ScriptedUserInterface : public CUserInterface {
public:
    struct Shown {
        std::string caption, text;
        MsgIcon icon;
        MsgButtons buttons;
    };

    // Installs itself; the destructor restores the previous one and fails the test for answers
    // that were never asked for.
    ScriptedUserInterface();
    ~ScriptedUserInterface() override;

    // The next message box: its text must contain textPart (empty: any); answered with result.
    void ExpectMessage(const std::string& textPart, int result = mrOk);
    // The next input box: answered with value (ok true) or cancelled.
    void ExpectInput(const std::string& promptPart, const std::string& value, bool ok = true);
    // The next file dialog: answered with path and filterIndex, or cancelled (path empty).
    void ExpectFile(const std::string& path, int filterIndex = 1);
    // Message boxes that need no announcement (errors a test provokes on purpose).
    void AllowAnyMessage(bool allow = true) { m_allowAny = allow; }
    // ESC answers for Pump: the next n calls of Pump return true.
    void QueueEscape(int n = 1) { m_escapes += n; }

    const std::vector<Shown>& Messages() const { return m_shown; }
    std::string LastMessage() const { return m_shown.empty() ? std::string() : m_shown.back().text; }
    const std::vector<FileChoice>& FileDialogs() const { return m_files; }
    std::string PanelText(int panel) const;
    int ProgressPosition() const { return m_position; }
    int ProgressMinimum() const { return m_minimum; }
    int ProgressMaximum() const { return m_maximum; }
    bool ProgressVisible() const { return m_visible; }
    int PumpCount() const { return m_pumps; }
    int DispatchCount() const { return m_dispatches; }
    const std::vector<std::string>& OpenedDocuments() const { return m_opened; }
    void SetOpenDocumentResult(bool ok) { m_openResult = ok; }

    int MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                   MsgButtons buttons) override;
    bool InputText(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool ChooseFile(FileChoice& choice) override;
    void AttachProgressBar(void*, int, bool, bool) override {}
    void FreeProgressBar() override {}
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override { m_position = position; }
    void SetProgressVisible(bool visible) override { m_visible = visible; }
    void SetPanelText(int panel, const std::string& text) override;
    bool Pump() override;
    void DispatchPending() override { ++m_dispatches; }
    bool OpenDocument(const std::string& path) override;

private:
    enum class Kind { Message, Input, File };
    struct Expectation {
        Kind kind = Kind::Message;
        std::string part;
        int result = mrOk;
        std::string value;
        bool ok = true;
        int filterIndex = 1;
    };
    bool Next(Kind kind, const std::string& what, Expectation& out);

    CUserInterface* m_previous = nullptr;
    std::deque<Expectation> m_expected;
    std::vector<Shown> m_shown;
    std::vector<FileChoice> m_files;
    std::vector<std::string> m_panels;
    std::vector<std::string> m_opened;
    bool m_allowAny = false;
    bool m_openResult = true;
    int m_escapes = 0;
    int m_pumps = 0;
    int m_dispatches = 0;
    int m_position = 0, m_minimum = 0, m_maximum = 0;
    bool m_visible = false;
};
