// SPDX-License-Identifier: MIT
// Starts a program and waits until a window of it with the given title is viewable, then prints
// the program's pid and the milliseconds from just before the fork to that moment, and exits,
// leaving the program running.
//
//   startup_probe LOG TIMEOUT_SECONDS TITLE PROGRAM [ARGS...]
//
// The program's standard output and error go to LOG. The probe is connected to the X server
// before the fork and sleeps on the connection: it wakes whenever a top-level window is mapped
// or reparented (a window manager maps its frame there) and at least every 5 ms, and looks for
// a viewable window whose _NET_WM_PID is the program's and whose title matches exactly. So the
// figure includes exec, loading, the program's own start-up, and the window manager framing and
// mapping the window; it is late by at most 5 ms plus one look at the window tree.
//
// Exit status: 0 seen, 1 timed out or the program ended (it is killed on a time-out), 2 usage.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

double Milliseconds(const timespec &from, const timespec &to) {
    return (to.tv_sec - from.tv_sec) * 1e3 + (to.tv_nsec - from.tv_nsec) / 1e6;
}

timespec Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Windows come and go while the tree is walked; errors about vanished windows are expected.
int IgnoreErrors(Display *, XErrorEvent *) {
    return 0;
}

class Finder {
public:
    Finder(Display *display, pid_t pid, std::string title)
        : display_(display)
        , pid_(pid)
        , title_(std::move(title))
        , pidAtom_(XInternAtom(display, "_NET_WM_PID", False))
        , nameAtom_(XInternAtom(display, "_NET_WM_NAME", False))
        , utf8Atom_(XInternAtom(display, "UTF8_STRING", False)) {}

    // Top-level client windows sit at most two levels below the root (root, frame, client).
    bool Seen() { return search(DefaultRootWindow(display_), 0); }

private:
    bool search(Window window, int depth) {
        if (depth > 0 && matches(window))
            return true;
        if (depth == 3)
            return false;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i)
            found = search(children[i], depth + 1);
        if (children)
            XFree(children);
        return found;
    }

    bool matches(Window window) {
        if (cardinal(window, pidAtom_) != static_cast<long>(pid_))
            return false;
        if (name(window) != title_)
            return false;
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    long cardinal(Window window, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        long value = -1;
        if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && format == 32)
            value = *reinterpret_cast<long *>(data);
        if (data)
            XFree(data);
        return value;
    }

    std::string name(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        std::string text;
        if (XGetWindowProperty(display_, window, nameAtom_, 0, 1024, False, utf8Atom_, &type,
                               &format, &items, &after, &data) == Success &&
            data && format == 8)
            text.assign(reinterpret_cast<char *>(data), items);
        if (data)
            XFree(data);
        if (text.empty()) {
            char *legacy = nullptr;
            if (XFetchName(display_, window, &legacy) && legacy) {
                text = legacy;
                XFree(legacy);
            }
        }
        return text;
    }

    Display *display_;
    pid_t pid_;
    std::string title_;
    Atom pidAtom_;
    Atom nameAtom_;
    Atom utf8Atom_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LOG TIMEOUT_SECONDS TITLE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char *log = argv[1];
    const double timeoutMs = std::atof(argv[2]) * 1000;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const timespec start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        close(ConnectionNumber(display));
        execv(argv[4], argv + 4);
        std::perror("startup_probe: exec");
        _exit(127);
    }
    if (pid < 0) {
        std::perror("startup_probe: fork");
        return 1;
    }

    Finder finder(display, pid, argv[3]);
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        if (finder.Seen()) {
            std::printf("%d %.1f\n", static_cast<int>(pid), Milliseconds(start, Now()));
            return 0;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_probe: the program ended before its window showed\n");
            return 1;
        }
        if (Milliseconds(start, Now()) > timeoutMs) {
            std::fprintf(stderr, "startup_probe: no window titled \"%s\" within %s s\n", argv[3],
                         argv[2]);
            kill(pid, SIGKILL);
            return 1;
        }
        poll(&connection, 1, 5);
    }
}
