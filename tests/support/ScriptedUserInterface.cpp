/*
 * Plays the user in a test: it answers prompts from a queue filled beforehand and records what was
 * shown. All kinds of prompt share the one queue, so they must come in the order in which they
 * were expected. Next takes the front entry and the prompt methods turn it into an answer; a
 * prompt that does not fit is reported as a test failure but still answered, so the code under
 * test runs on.
 */
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

// The interface installed before is kept and put back by the destructor, so nested objects must go
// in reverse order.
ScriptedUserInterface::ScriptedUserInterface() { m_previous = InstallUserInterface(this); }

ScriptedUserInterface::~ScriptedUserInterface()
{
    InstallUserInterface(m_previous);
    for (const Expectation& e : m_expected)
        ADD_FAILURE() << "a prompt was expected but never shown: \"" << e.part << "\"";
}

void ScriptedUserInterface::ExpectMessage(const std::string& textPart, int result)
{
    Expectation e;
    e.kind = Kind::Message;
    e.part = textPart;
    e.result = result;
    m_expected.push_back(e);
}

void ScriptedUserInterface::ExpectInput(const std::string& promptPart, const std::string& value, bool ok)
{
    Expectation e;
    e.kind = Kind::Input;
    e.part = promptPart;
    e.value = value;
    e.ok = ok;
    m_expected.push_back(e);
}

void ScriptedUserInterface::ExpectFile(const std::string& path, int filterIndex)
{
    Expectation e;
    e.kind = Kind::File;
    e.value = path;
    // An empty path stands for a cancelled dialog. The part stays empty, so Next accepts any
    // title.
    e.ok = !path.empty();
    e.filterIndex = filterIndex;
    m_expected.push_back(e);
}

bool ScriptedUserInterface::Next(Kind kind, const std::string& what, Expectation& out)
{
    // An entry of another kind stays at the front: a message box shown while an input is expected
    // leaves that input for a later prompt.
    if (m_expected.empty() || m_expected.front().kind != kind) {
        return false;
    }
    out = m_expected.front();
    // A wrong text fails the test, yet the entry is used up and its answer given, so the later
    // entries stay in step.
    if (!out.part.empty() && what.find(out.part) == std::string::npos) {
        ADD_FAILURE() << "prompt \"" << what << "\" does not contain the expected \"" << out.part << "\"";
    }
    m_expected.pop_front();
    return true;
}

int ScriptedUserInterface::MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                                      MsgButtons buttons)
{
    m_shown.push_back({caption, text, icon, buttons});
    Expectation e;
    if (Next(Kind::Message, text, e))
        return e.result;
    // This leave covers message boxes only; an input box or file dialog without an entry fails
    // regardless.
    if (!m_allowAny)
        ADD_FAILURE() << "unexpected message box [" << caption << "] \"" << text << "\"";
    return buttons == MsgButtons::Ok ? mrOk : (buttons == MsgButtons::YesNo ? mrNo : mrCancel);
}

bool ScriptedUserInterface::InputText(const std::string& caption, const std::string& prompt, std::string& value)
{
    Expectation e;
    if (!Next(Kind::Input, prompt, e)) {
        ADD_FAILURE() << "unexpected input box [" << caption << "] \"" << prompt << "\"";
        return false;
    }
    // On cancel the caller's value stays as it was.
    if (e.ok)
        value = e.value;
    return e.ok;
}

bool ScriptedUserInterface::ChooseFile(FileChoice& choice)
{
    // Recorded before the answer is filled in, so it shows what the program asked with.
    m_files.push_back(choice);
    Expectation e;
    if (!Next(Kind::File, choice.title, e)) {
        ADD_FAILURE() << "unexpected file dialog \"" << choice.title << "\"";
        return false;
    }
    if (!e.ok)
        return false;
    choice.fileName = e.value;
    choice.filterIndex = e.filterIndex;
    return true;
}

void ScriptedUserInterface::SetProgressRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void ScriptedUserInterface::SetPanelText(int panel, const std::string& text)
{
    if (panel < 0)
        return;
    // Panels skipped over become empty: setting panel 2 first makes 0 and 1 as well.
    if (static_cast<size_t>(panel) >= m_panels.size())
        m_panels.resize(panel + 1);
    m_panels[panel] = text;
}

std::string ScriptedUserInterface::PanelText(int panel) const
{
    return panel >= 0 && static_cast<size_t>(panel) < m_panels.size() ? m_panels[panel] : std::string();
}

bool ScriptedUserInterface::Pump()
{
    ++m_pumps;
    // One call uses up one pending escape: with 2 pending, two calls return true and the third
    // false.
    if (m_escapes > 0) {
        --m_escapes;
        return true;
    }
    return false;
}

bool ScriptedUserInterface::OpenDocument(const std::string& path)
{
    m_opened.push_back(path);
    return m_openResult;
}
