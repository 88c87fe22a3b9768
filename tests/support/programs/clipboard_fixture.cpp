// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// A small X client that plays a program on the clipboard the way the tests need, with
// answers as slow as asked. Plain Xlib, so it answers at its own pace, not a toolkit's.
//
//   clipboard_fixture own [--selection NAME] [--delay-ms N] [--slow TARGET] TARGET=TEXT...
//       Owns the selection (CLIPBOARD by default) at once, serving each TARGET with TEXT.
//       Answers every conversion N ms late (-1: never), or only TARGET's (--slow).
//   clipboard_fixture copier [--title T] [--delay-ms N] TEXT
//       A focused window. Ctrl+C takes CLIPBOARD with TEXT (as UTF8_STRING and text/plain);
//       every conversion is answered N ms late (-1: never).
//
// Both print "ready" once they own the selection or their window is mapped, and one line per
// event a test may wait for: "key ctrl+c", "key ctrl+v", "key <keysym>", "copied", "lost".

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    std::string name;
    Atom atom = None;
    std::string bytes;
};

struct Pending {
    XSelectionRequestEvent request;
    Clock::time_point due;
};

Display* display = nullptr;
Window window = None;
Atom selection = None;
std::vector<Target> targets;
bool owned = false;
int delayMs = 0;
std::string slowTarget; // empty: every target is slow
std::deque<Pending> pending;

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Atom atom(const char* name)
{
    return XInternAtom(display, name, False);
}

void answer(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    const Atom property = request.property != None ? request.property : request.target;
    if (owned && request.target == atom("TARGETS")) {
        std::vector<long> list = {long(atom("TARGETS"))};
        for (const Target& t : targets)
            list.push_back(long(t.atom));
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
        reply.xselection.property = property;
    } else if (owned) {
        for (const Target& t : targets) {
            if (t.atom != request.target)
                continue;
            XChangeProperty(display, request.requestor, property, t.atom, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(t.bytes.data()),
                            int(t.bytes.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

bool isSlow(Atom target)
{
    if (delayMs == 0 || target == atom("TARGETS"))
        return false;
    if (slowTarget.empty())
        return true;
    return target == atom(slowTarget.c_str());
}

void take(Time time)
{
    XSetSelectionOwner(display, selection, window, time);
    owned = XGetSelectionOwner(display, selection) == window;
    pending.clear();
}

// A timestamp the server accepts for taking a selection: from a property change of ours.
Time serverTime()
{
    XChangeProperty(display, window, atom("_QUORVEL_FIXTURE_TIME"), XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void handle(XEvent& event)
{
    switch (event.type) {
    case SelectionRequest: {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (!isSlow(request.target)) {
            answer(request);
        } else if (delayMs > 0) {
            pending.push_back({request, Clock::now() + std::chrono::milliseconds(delayMs)});
        } // a negative delay: never answered
        break;
    }
    case SelectionClear:
        if (event.xselectionclear.selection == selection) {
            owned = false;
            pending.clear();
            say("lost");
        }
        break;
    case KeyPress: {
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        const bool control = event.xkey.state & ControlMask;
        if (control && sym == XK_c) {
            say("key ctrl+c");
            take(event.xkey.time);
            say(owned ? "copied" : "copy refused");
        } else if (control && sym == XK_v) {
            say("key ctrl+v");
        } else if (!IsModifierKey(sym)) {
            const char* name = XKeysymToString(sym);
            std::string line = std::string("key ") + (name ? name : "?");
            say(line.c_str());
        }
        break;
    }
    default:
        break;
    }
}

int run()
{
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        int timeout = -1;
        const auto now = Clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            answer(pending.front().request);
            pending.pop_front();
        }
        if (!pending.empty())
            timeout =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - now)
                        .count()) +
                1;
        pollfd descriptor{fd, POLLIN, 0};
        ::poll(&descriptor, 1, timeout);
    }
}

int usage()
{
    std::fprintf(stderr, "usage: clipboard_fixture own [--selection NAME] [--delay-ms N] "
                         "[--slow TARGET] TARGET=TEXT... | copier [--title T] [--delay-ms N] "
                         "TEXT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    std::string selectionName = "CLIPBOARD";
    std::string title = "clipboard-fixture";
    std::vector<std::string> rest;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--selection" && i + 1 < argc)
            selectionName = argv[++i];
        else if (arg == "--delay-ms" && i + 1 < argc)
            delayMs = std::atoi(argv[++i]);
        else if (arg == "--slow" && i + 1 < argc)
            slowTarget = argv[++i];
        else if (arg == "--title" && i + 1 < argc)
            title = argv[++i];
        else
            rest.push_back(arg);
    }
    if ((mode != "own" && mode != "copier") || rest.empty())
        return usage();

    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "clipboard_fixture: no X display\n");
        return 1;
    }
    selection = atom(selectionName.c_str());
    const bool copier = mode == "copier";
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, copier ? 320 : 1,
                                 copier ? 120 : 1, 0, 0, WhitePixel(display, 0));
    XSelectInput(display, window, PropertyChangeMask | KeyPressMask | StructureNotifyMask);

    if (copier) {
        const std::string text = rest.front();
        targets = {{"UTF8_STRING", atom("UTF8_STRING"), text},
                   {"text/plain;charset=utf-8", atom("text/plain;charset=utf-8"), text},
                   {"STRING", XA_STRING, text}};
        XStoreName(display, window, title.c_str());
        XChangeProperty(display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                        int(title.size()));
        XClassHint hint{const_cast<char*>("clipboard-fixture"),
                        const_cast<char*>("ClipboardFixture")};
        XSetClassHint(display, window, &hint);
        XWMHints wmHints{};
        wmHints.flags = InputHint;
        wmHints.input = True;
        XSetWMHints(display, window, &wmHints);
        const long pid = long(getpid());
        XChangeProperty(display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(display, window);
        XEvent event;
        do
            XWindowEvent(display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
    } else {
        for (const std::string& argument : rest) {
            const auto equals = argument.find('=');
            if (equals == std::string::npos)
                return usage();
            const std::string name = argument.substr(0, equals);
            targets.push_back({name, atom(name.c_str()), argument.substr(equals + 1)});
        }
        take(serverTime());
        if (!owned) {
            std::fprintf(stderr, "clipboard_fixture: could not own %s\n", selectionName.c_str());
            return 1;
        }
    }
    say("ready");
    return run();
}
