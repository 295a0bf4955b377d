#pragma once
// The recent-file list: the last 25 project files opened or saved, most recent first, kept in
// the settings under File0 to File24 between runs and shown in the "Reopen" submenu of the File
// menu. Names are compared without regard to letter case. GUI thread only.

#include <array>
#include <functional>
#include <string>

class QMenu;

inline constexpr int RecentFileCount = 25;

// Entry 0 is the most recent; an empty text is an unused place.
extern std::array<std::string, RecentFileCount> RecentFiles;
// The project file open now (empty at start).
extern std::string CurrentRecentFile;

// Nothing when the name equals an entry; otherwise every entry moves one place down (the last
// is dropped) and the name becomes entry 0.
void AddRecentFile(const std::string& name);
// The entries after the first one equal to the name move one place up and the last place
// becomes empty; nothing when no entry equals the name.
void RemoveRecentFile(const std::string& name);
// Entry index (0 to 24); empty outside that range.
std::string GetRecentFile(int index);
// Puts the name at the top of the list, once, after adding the project open before it.
// 1 (and nothing else) for an empty name, else 0.
int SetCurrentRecentFile(const std::string& name);
// Entries whose file no longer exists become empty (keeping their places); the menu items show
// the entries, an empty one hidden.
void UpdateReopenMenu();
// Creates the 25 menu items in the attached menu (once per menu), then reads the list from the
// settings: the names whose files exist, in key order, from entry 0 on; the rest empty.
void LoadRecentFiles();
// Adds the open project, then writes every entry to its key.
void SaveRecentFiles();

// The submenu that shows the list and what a click on item i does (the item's tag is i).
// A null menu detaches.
void AttachReopenMenu(QMenu* menu, std::function<void(int index)> onClick);
// The menu's items (tests): nullptr before the first LoadRecentFiles with a menu.
class QAction;
QAction* ReopenMenuItem(int index);
// Empties the list and the current name (a new program state; tests).
void ClearRecentFiles();
