/*
 * Keeps the recent-file list in a global array and mirrors it into menu actions. Changing the list
 * does not touch the menu; the new order shows once UpdateReopenMenu or LoadRecentFiles has run.
 * AttachReopenMenu only records the menu and the click handler, while LoadRecentFiles creates the
 * actions, so it has to run after attaching.
 */
#include "app/Reopen.h"

#include "core/Reg.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <cstdio>
#include <filesystem>
#include <system_error>

std::array<std::string, RecentFileCount> RecentFiles;
std::string CurrentRecentFile;

namespace {

// The QPointers turn null by themselves when Qt destroys the menu or an action, so this shared
// state never dangles.
struct ReopenMenuState {
    QPointer<QMenu> menu;
    std::array<QPointer<QAction>, RecentFileCount> items;
    std::function<void(int)> onClick;
    bool built = false;
};

ReopenMenuState& MenuState()
{
    static ReopenMenuState s;
    return s;
}

// Folds only the ASCII letters A to Z; other bytes, such as those of accented UTF-8 letters, have
// to match exactly.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int IndexOf(const std::string& name)
{
    for (int i = 0; i < RecentFileCount; ++i)
        if (!RecentFiles[i].empty() && SameName(RecentFiles[i], name))
            return i;
    return -1;
}

bool FileExists(const std::string& name)
{
    if (name.empty())
        return false;
    std::error_code ec;
    // With the error_code overload a path that cannot be queried counts as missing instead of
    // throwing.
    return std::filesystem::exists(name, ec);
}

std::string KeyName(int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "File%d", i);
    return key;
}

void BuildMenuItems()
{
    ReopenMenuState& s = MenuState();
    if (!s.menu || s.built)
        return;
    for (int i = 0; i < RecentFileCount; ++i) {
        QAction* a = s.menu->addAction(QString());
        a->setObjectName(QString("mnuReopen%1").arg(i));
        a->setData(i); // the tag
        a->setVisible(false);
        // The handler is looked up at click time, so one attached later also serves actions that
        // exist already.
        QObject::connect(a, &QAction::triggered, a, [i] {
            if (MenuState().onClick)
                MenuState().onClick(i);
        });
        s.items[i] = a;
    }
    s.built = true;
}

void ShowEntriesInMenu()
{
    ReopenMenuState& s = MenuState();
    for (int i = 0; i < RecentFileCount; ++i) {
        QAction* a = s.items[i];
        if (!a)
            continue;
        // "&" would mark an accelerator: shown as itself.
        a->setText(QString::fromStdString(RecentFiles[i]).replace("&", "&&"));
        a->setVisible(!RecentFiles[i].empty());
    }
}

} // namespace

void AddRecentFile(const std::string& name)
{
    if (IndexOf(name) >= 0)
        return;
    for (int i = RecentFileCount - 1; i > 0; --i)
        RecentFiles[i] = RecentFiles[i - 1];
    RecentFiles[0] = name;
}

void RemoveRecentFile(const std::string& name)
{
    const int at = IndexOf(name);
    if (at < 0)
        return;
    for (int i = at; i < RecentFileCount - 1; ++i)
        RecentFiles[i] = RecentFiles[i + 1];
    RecentFiles[RecentFileCount - 1].clear();
}

std::string GetRecentFile(int index)
{
    if (index < 0 || index >= RecentFileCount)
        return std::string();
    return RecentFiles[index];
}

int SetCurrentRecentFile(const std::string& name)
{
    if (name.empty())
        return 1;
    if (!CurrentRecentFile.empty())
        AddRecentFile(CurrentRecentFile);
    CurrentRecentFile = name;
    // Removing comes first because AddRecentFile ignores a name already listed. With A open and
    // the list A, B, C, choosing C leaves A, B and then gives C, A, B.
    RemoveRecentFile(name);
    AddRecentFile(name);
    return 0;
}

void UpdateReopenMenu()
{
    for (std::string& entry : RecentFiles)
        if (!entry.empty() && !FileExists(entry))
            entry.clear();
    ShowEntriesInMenu();
}

void LoadRecentFiles()
{
    BuildMenuItems();
    int next = 0;
    for (int i = 0; i < RecentFileCount; ++i) {
        const std::string name = RegGetString(KeyName(i).c_str(), "");
        // Closes gaps: if only the files of File0 and File2 exist, they become entries 0 and 1.
        if (FileExists(name))
            RecentFiles[next++] = name;
    }
    for (int i = next; i < RecentFileCount; ++i)
        RecentFiles[i].clear();
    ShowEntriesInMenu();
}

void SaveRecentFiles()
{
    if (!CurrentRecentFile.empty())
        AddRecentFile(CurrentRecentFile);
    // Empty entries are written too, so a key left from a longer list cannot bring its name back.
    for (int i = 0; i < RecentFileCount; ++i)
        RegSetString(KeyName(i).c_str(), RecentFiles[i]);
}

void AttachReopenMenu(QMenu* menu, std::function<void(int index)> onClick)
{
    ReopenMenuState& s = MenuState();
    if (s.menu != menu) {
        for (QPointer<QAction>& a : s.items) {
            // Actions still owned by the old menu are deleted here; if that menu is already
            // destroyed, its actions went with it and these pointers are null.
            if (a && a->parent() == s.menu.data())
                delete a.data();
            a = nullptr;
        }
        s.menu = menu;
        // Makes the next LoadRecentFiles create actions in the new menu; until then the items are
        // null and ShowEntriesInMenu skips them.
        s.built = false;
    }
    s.onClick = std::move(onClick);
}

QAction* ReopenMenuItem(int index)
{
    if (index < 0 || index >= RecentFileCount)
        return nullptr;
    return MenuState().items[index];
}

void ClearRecentFiles()
{
    for (std::string& entry : RecentFiles)
        entry.clear();
    CurrentRecentFile.clear();
}
