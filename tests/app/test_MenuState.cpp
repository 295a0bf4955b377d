// The rules of the menu modes, checked without a window: a table of states worked out by hand,
// and the invariants over every combination of inputs.
#include "app/MenuState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using C = MainCommand;
using B = MainButton;
using M = MainMenu;

// Five bools in a row are matched by position alone, so two swapped arguments still compile and
// quietly describe another state. The spinning flag has no parameter here and keeps its MenuInputs
// default unless the caller sets it afterwards.
MenuInputs In(int mode, bool scan, bool changed, bool path, bool layered, bool undo)
{
    MenuInputs in;
    in.mode = mode;
    in.scan = scan;
    in.changed = changed;
    in.path = path;
    in.layered = layered;
    in.undoBackup = undo;
    return in;
}

// One hand-worked case. The three vectors carry no keys: entry i is compared with entry i of the
// matching array in the test below, so both must change together. The loops take their length from
// those arrays, so a vector that is too short would be read past its end.
struct Row {
    const char* name;
    MenuInputs in;
    // expected: menus File, View, Options, Modify, Machining, Help
    std::vector<bool> menus;
    // New, Save, Save As, Export, Undo, Strategy, Calculate, Delete path, Zoom All
    std::vector<bool> items;
    // bOpen, bSave, bProperties, bViewZoomAll, bSpin, bUndo, bCalculate, bDeleteToolPath, bLayers, bMS, bTool
    std::vector<bool> buttons;
    bool mouseView;
};

} // namespace

TEST(MenuState, TableOfModesAndDocuments)
{
    // Neighbouring rows differ by few inputs, to show what each one controls. An unchanged scan
    // leaves the Save item off but bSave on. Once a path exists, the Calculate item stays on while
    // bCalculate goes off and bDeleteToolPath comes on; bLayers also needs the path to be layered.
    const std::vector<Row> rows = {
        {"idle, empty", In(0, false, false, false, false, false),
         {1, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, true},
        {"idle, tool changed without scan", In(0, false, true, false, false, false),
         {1, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, true},
        {"idle, scan unchanged", In(0, true, false, false, false, false),
         {1, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1}, true},
        {"idle, scan changed, undo copy", In(0, true, true, false, false, true),
         {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1}, true},
        {"idle, calculated layered path", In(0, true, true, true, true, false),
         {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1}, true},
        {"idle, calculated path without layers", In(0, true, true, true, false, false),
         {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1}, true},
        {"busy", In(1, true, true, true, true, true),
         {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"modify window", In(2, true, true, true, true, true),
         {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}, true},
        {"modify window, no scan", In(2, false, false, false, false, false),
         {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    const M menus[] = {M::File, M::View, M::Options, M::Modify, M::Machining, M::Help};
    const C items[] = {C::FileNew, C::FileSave, C::FileSaveAs, C::FileExport, C::ModifyUndo,
                       C::MachStrategy, C::MachCalculate, C::MachDeleteToolPath, C::ViewZoomAll};
    const B buttons[] = {B::bOpen, B::bSave, B::bProperties, B::bViewZoomAll, B::bSpin, B::bUndo,
                         B::bCalculate, B::bDeleteToolPath, B::bLayers, B::bMS, B::bTool};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const MenuState s = ComputeMenuState(r.in);
        for (size_t i = 0; i < std::size(menus); ++i)
            EXPECT_EQ(s.Menu(menus[i]), bool(r.menus[i])) << "menu " << i;
        for (size_t i = 0; i < std::size(items); ++i)
            EXPECT_EQ(s.Command(items[i]), bool(r.items[i])) << "item " << i;
        for (size_t i = 0; i < std::size(buttons); ++i)
            EXPECT_EQ(s.Button(buttons[i]), bool(r.buttons[i])) << "button " << i;
        // Only the busy row expects false; the modify window still lets the mouse move the view.
        EXPECT_EQ(s.mouseViewAllowed, r.mouseView);
    }
}

// Over every combination: an item (and so its shortcut) is never enabled while its menu is not;
// busy disables everything; mode 2 leaves only the view; the undo button needs the copy.
TEST(MenuState, InvariantsOverEveryState)
{
    // Three modes times 64 bit patterns gives 192 states, including odd ones such as a path
    // without a scan, so the rules must hold without assuming the inputs agree.
    for (int mode = 0; mode < 3; ++mode)
        for (int bits = 0; bits < 64; ++bits) {
            // Each masked bit becomes a bool, any nonzero value counting as true. For example,
            // bits 37 is 32 + 4 + 1: spinning, path and scan on, the rest off.
            MenuInputs in = In(mode, bits & 1, bits & 2, bits & 4, bits & 8, bits & 16);
            in.spinning = bits & 32;
            const MenuState s = ComputeMenuState(in);
            SCOPED_TRACE("mode " + std::to_string(mode) + " bits " + std::to_string(bits));
            // The plain index serves both as array position and as enum value, which relies on the
            // commands being numbered from 0 without gaps.
            for (int i = 0; i < MainCommandCount; ++i) {
                const auto c = static_cast<MainCommand>(i);
                // The rule runs one way: an enabled menu may hold disabled items, as File does
                // with Save for an unchanged scan.
                if (s.command[i]) {
                    EXPECT_TRUE(s.Menu(MenuOfCommand(c))) << "command " << i;
                }
                if (mode == 2 && s.command[i]) {
                    EXPECT_EQ(MenuOfCommand(c), MainMenu::View) << "command " << i;
                }
                if (mode == 1) {
                    EXPECT_FALSE(s.command[i]) << "command " << i;
                }
            }
            // Buttons have no owning menu to check against, so only the busy rule applies in this
            // loop. Mode 2 is left out because bProperties stays enabled there when a scan is
            // loaded.
            for (int i = 0; i < MainButtonCount; ++i) {
                if (mode == 1) {
                    EXPECT_FALSE(s.button[i]) << "button " << i;
                }
            }
            // A missing copy must disable undo, but a present one does not promise it: the busy
            // and modify window rows have the copy and still expect undo off.
            if (!in.undoBackup) {
                EXPECT_FALSE(s.Button(B::bUndo));
                EXPECT_FALSE(s.Command(C::ModifyUndo));
            }
            // A running spin can be stopped by its own button.
            EXPECT_EQ(s.Button(B::bSpin), (mode == 0 && in.scan) || (mode == 2 && in.spinning));
        }
}

// Two commands are pinned for each of the six menus. The invariants above look up the menu through
// this same mapping, so a command filed under the wrong menu could pass there unnoticed.
TEST(MenuState, EveryCommandBelongsToItsMenu)
{
    EXPECT_EQ(MenuOfCommand(C::FileNew), M::File);
    EXPECT_EQ(MenuOfCommand(C::FileExit), M::File);
    EXPECT_EQ(MenuOfCommand(C::ViewLastView), M::View);
    EXPECT_EQ(MenuOfCommand(C::ViewSettings), M::View);
    EXPECT_EQ(MenuOfCommand(C::OptionsPP), M::Options);
    EXPECT_EQ(MenuOfCommand(C::OptionsSettings), M::Options);
    EXPECT_EQ(MenuOfCommand(C::ModifyUndo), M::Modify);
    EXPECT_EQ(MenuOfCommand(C::ModifyAddSupport), M::Modify);
    EXPECT_EQ(MenuOfCommand(C::MachTool), M::Machining);
    EXPECT_EQ(MenuOfCommand(C::MachDeleteToolPath), M::Machining);
    EXPECT_EQ(MenuOfCommand(C::HelpOn), M::Help);
    EXPECT_EQ(MenuOfCommand(C::HelpAbout), M::Help);
}
