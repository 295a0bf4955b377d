/*
 * Asks the X server directly about windows and the window manager, so tests can compare its
 * answers with the toolkit's. Every query goes through one shared connection, made on first use,
 * and blocks until its reply arrives. Without a usable connection the queries return an empty or
 * false result rather than fail. The requests to change a window's state are the exception: they
 * are sent without waiting for the effect, so a caller has to poll for it.
 */
#include "tests/support/x11/XScreen.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// xcb hands out replies allocated with malloc, which the caller must free. A null reply is fine
// here, as unique_ptr doesn't call its deleter for null.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// The program's own connection to the server of DISPLAY, opened on first use.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    Connection()
    {
        int screen = 0;
        // xcb_connect returns an object even on failure, so the error has to be asked for
        // separately, and the destructor disconnects a failed connection too.
        c = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // The setup lists the screens in order, so screen 2 is reached after two steps. If the
        // list ends early, root stays 0 and Ok is false.
        for (int i = 0; i < screen && it.rem > 0; ++i)
            xcb_screen_next(&it);
        if (it.rem > 0)
            root = it.data->root;
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    bool Ok() const { return c && !xcb_connection_has_error(c) && root != 0; }
};

// The static is built on the first call and closed at program exit, so a program that asks nothing
// needs no display.
Connection& X()
{
    static Connection connection;
    return connection;
}

xcb_atom_t Atom(const char* name)
{
    // The 0 asks the server to create the atom if it is missing, so XCB_ATOM_NONE comes back only
    // when the request fails.
    auto r = Own(xcb_intern_atom_reply(X().c, xcb_intern_atom(X().c, 0, std::strlen(name), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a property of a window (empty when it has none of that type).
std::vector<std::uint32_t> Values32(xcb_window_t w, const char* name, xcb_atom_t type)
{
    // The 64 counts 32-bit units, so at most 256 bytes are read. For a work area of four values
    // per desktop that covers 16 desktops.
    auto r = Own(xcb_get_property_reply(X().c, xcb_get_property(X().c, 0, w, Atom(name), type, 0, 64), nullptr));
    std::vector<std::uint32_t> values;
    if (r && r->format == 32 && r->type == type) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        // The length is in bytes: a property of 16 bytes gives 4 values.
        values.assign(v, v + xcb_get_property_value_length(r.get()) / 4);
    }
    return values;
}

xcb_window_t CheckWindow(xcb_window_t w)
{
    const std::vector<std::uint32_t> v = Values32(w, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return v.empty() ? 0 : v[0];
}

} // namespace

QString RunningWindowManager()
{
    if (!X().Ok())
        return {};
    const xcb_window_t check = CheckWindow(X().root);
    // A window manager that died can leave its property on the root window. Its check window is
    // then gone or no longer names itself, so the second lookup unmasks the leftover.
    if (check == 0 || CheckWindow(check) != check)
        return {};
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    auto r = Own(xcb_get_property_reply(
        X().c, xcb_get_property(X().c, 0, check, Atom("_NET_WM_NAME"), utf8, 0, 256), nullptr));
    QString name;
    if (r && r->type == utf8)
        name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                                 xcb_get_property_value_length(r.get()));
    // A nameless window manager still gets a text, because callers take an empty result to mean
    // that none runs.
    return name.isEmpty() ? QStringLiteral("(a window manager without a name)") : name;
}

bool WaitForWindowManager(int ms)
{
    QElapsedTimer t;
    t.start();
    // The state is tested before the clock, so even ms = 0 gets one full check.
    while (RunningWindowManager().isEmpty()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QRect XWorkArea()
{
    if (!X().Ok())
        return {};
    const std::vector<std::uint32_t> area = Values32(X().root, "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    const std::vector<std::uint32_t> desktop = Values32(X().root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    const size_t i = desktop.empty() ? 0 : desktop[0];
    // The property holds x, y, width and height for each desktop in turn. Desktop 1 uses values 4
    // to 7 and so needs at least 8; with fewer, the root window's size is used.
    if (area.size() >= 4 * (i + 1))
        return QRect(static_cast<int>(area[4 * i]), static_cast<int>(area[4 * i + 1]),
                     static_cast<int>(area[4 * i + 2]), static_cast<int>(area[4 * i + 3]));
    auto g = Own(xcb_get_geometry_reply(X().c, xcb_get_geometry(X().c, X().root), nullptr));
    return g ? QRect(0, 0, g->width, g->height) : QRect();
}

QRect XWindowOnRoot(std::uint32_t window)
{
    if (!X().Ok())
        return {};
    auto g = Own(xcb_get_geometry_reply(X().c, xcb_get_geometry(X().c, window), nullptr));
    // A window's geometry is relative to its parent, which may be a frame, so its corner (0, 0) is
    // translated to root coordinates instead.
    auto at = Own(xcb_translate_coordinates_reply(
        X().c, xcb_translate_coordinates(X().c, window, X().root, 0, 0), nullptr));
    return g && at ? QRect(at->dst_x, at->dst_y, g->width, g->height) : QRect();
}

QRect XOutermostFrame(std::uint32_t window)
{
    if (!X().Ok())
        return {};
    xcb_window_t w = window;
    // Climbs until the parent is the root window. The parent is none only when the window asked
    // about is a root window itself.
    for (;;) {
        auto tree = Own(xcb_query_tree_reply(X().c, xcb_query_tree(X().c, w), nullptr));
        if (!tree)
            return {};
        if (tree->parent == X().root || tree->parent == XCB_WINDOW_NONE)
            break;
        w = tree->parent;
    }
    // This window's parent is the root, so its x and y need no translation. They mark the outer
    // corner of the border, while the size leaves the border out: width 800 with border 1 gives
    // 802.
    auto g = Own(xcb_get_geometry_reply(X().c, xcb_get_geometry(X().c, w), nullptr));
    if (!g)
        return {};
    return QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
}

bool XWindowViewable(std::uint32_t window)
{
    if (!X().Ok())
        return false;
    auto a = Own(xcb_get_window_attributes_reply(X().c, xcb_get_window_attributes(X().c, window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XWindowFramed(std::uint32_t window)
{
    if (!X().Ok())
        return false;
    auto tree = Own(xcb_query_tree_reply(X().c, xcb_query_tree(X().c, window), nullptr));
    return tree && tree->parent != X().root && tree->parent != XCB_WINDOW_NONE;
}

bool XWindowHasFocus(std::uint32_t window)
{
    if (!X().Ok())
        return false;
    auto focus = Own(xcb_get_input_focus_reply(X().c, xcb_get_input_focus(X().c), nullptr));
    if (!focus)
        return false;
    // Focus may also be none or "pointer root", which are special values rather than windows, so
    // both stop the climb. Each window is compared before its parent is fetched, so focus on the
    // window itself counts.
    for (xcb_window_t w = focus->focus; w != XCB_WINDOW_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != X().root;) {
        if (w == window)
            return true;
        auto tree = Own(xcb_query_tree_reply(X().c, xcb_query_tree(X().c, w), nullptr));
        if (!tree)
            return false;
        w = tree->parent;
    }
    return false;
}

bool XWindowMaximised(std::uint32_t window)
{
    if (!X().Ok())
        return false;
    const xcb_atom_t vert = Atom("_NET_WM_STATE_MAXIMIZED_VERT"), horz = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    for (std::uint32_t a : Values32(window, "_NET_WM_STATE", XCB_ATOM_ATOM))
        if (a == vert || a == horz)
            return true;
    return false;
}

namespace {

// Asks the window manager to add (1) or remove (0) both maximised states of window, as a pager
// does: the window manager acts as on a click on the window's title-bar button.
void AskWindowManagerForMaximisedStates(std::uint32_t window, std::uint32_t addOrRemove)
{
    if (!X().Ok())
        return;
    xcb_client_message_event_t e;
    // An X event has a fixed size of 32 bytes; clearing it keeps stray memory out of the fields
    // not set below.
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = Atom("_NET_WM_STATE");
    e.data.data32[0] = addOrRemove;
    e.data.data32[1] = Atom("_NET_WM_STATE_MAXIMIZED_VERT");
    e.data.data32[2] = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    e.data.data32[3] = 2; // from a pager, as the user asked for it
    // The event goes to the root window, where a window manager listens with these masks, while
    // e.window names the window meant.
    xcb_send_event(X().c, 0, X().root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    // No reply is awaited that would push the request out, so without the flush it could stay in
    // the client's buffer.
    xcb_flush(X().c);
}

} // namespace

void XAskWindowManagerForNormalState(std::uint32_t window) { AskWindowManagerForMaximisedStates(window, 0); }

void XAskWindowManagerToMaximise(std::uint32_t window) { AskWindowManagerForMaximisedStates(window, 1); }

std::string ExpectedWindowManagerFault()
{
    const char* need = std::getenv("KL_EXPECT_WM");
    if (need == nullptr || (std::strcmp(need, "1") != 0 && std::strcmp(need, "0") != 0))
        return {};
    if (!X().Ok())
        return "no connection to the X server of DISPLAY";
    // Only "1" waits, since a window manager may still be starting. "0" is judged by a single look
    // at the screen.
    if (std::strcmp(need, "1") == 0)
        return WaitForWindowManager(10000) ? std::string()
                                           : "KL_EXPECT_WM=1, but no window manager manages the screen";
    const QString name = RunningWindowManager();
    return name.isEmpty() ? std::string()
                          : "KL_EXPECT_WM=0, but the window manager " + name.toStdString() + " manages the screen";
}
