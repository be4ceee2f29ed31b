// clipboard_x11.cpp - the CLIPBOARD selection: reading through the shared connection, writing through an owner
// process.
#include "platform/clipboard.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/x11_display.h"

namespace {

using TClock = std::chrono::steady_clock;

// How long an owner gets to answer one request (or deliver one piece of a large text).
constexpr auto kAnswerTime = std::chrono::seconds(3);
// How long the writer waits for its owner process to hold the selection.
constexpr int kOwnerStartMs = 5000;
// The largest text taken from another program: the engine's strings count their bytes in 32 bits, and the
// text may double on its way there (each LF becomes CR LF).
constexpr size_t kMaxText = 0x7FFFFFFF / 2;
// The largest text sent in one piece, and the pieces of a larger one (the incremental protocol).
constexpr size_t kLargestWhole = 256 * 1024;
constexpr size_t kIncrementalPiece = 64 * 1024;

struct TAtoms {
    Atom Clipboard, Targets, Timestamp, Utf8String, Text, TextPlain, TextPlainUtf8, Incr, Property;
    explicit TAtoms(Display* d)
    {
        Clipboard = X().XInternAtom(d, "CLIPBOARD", False);
        Targets = X().XInternAtom(d, "TARGETS", False);
        Timestamp = X().XInternAtom(d, "TIMESTAMP", False);
        Utf8String = X().XInternAtom(d, "UTF8_STRING", False);
        Text = X().XInternAtom(d, "TEXT", False);
        TextPlain = X().XInternAtom(d, "text/plain", False);
        TextPlainUtf8 = X().XInternAtom(d, "text/plain;charset=utf-8", False);
        Incr = X().XInternAtom(d, "INCR", False);
        Property = X().XInternAtom(d, "QV_SELECTION", False);
    }
};

std::string Latin1ToUtf8(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Characters above U+00FF become "?".
std::string Utf8ToLatin1(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (length == 2 && i + 1 < text.size() && c <= 0xC3)
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        else
            out += length == 1 && c < 0x80 ? static_cast<char>(c) : '?';
        i += length;
    }
    return out;
}

// Waits for an event of the type on the window that satisfies accept, until the deadline.
template <class F>
bool WaitFor(Display* d, Window w, int type, XEvent& event, TClock::time_point deadline, F accept)
{
    for (;;) {
        while (X().XCheckTypedWindowEvent(d, w, type, &event))
            if (accept(event))
                return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0 || SharedDisplayBroken())
            return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
        X().XEventsQueued(d, QueuedAfterReading);
    }
}

// Reads and deletes the property; false when it is missing. type gets its type.
bool TakeProperty(Display* d, Window w, Atom property, std::string& bytes, Atom& type)
{
    bytes.clear();
    long offset = 0;
    for (;;) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (X().XGetWindowProperty(d, w, property, offset, 1 << 20, False, AnyPropertyType, &actual, &format, &count,
                               &after, &data) != Success ||
            actual == None) {
            if (data)
                X().XFree(data);
            return false;
        }
        type = actual;
        if (bytes.size() + count * sizeof(long) > kMaxText) {
            X().XFree(data);
            return false;
        }
        size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
        if (format == 8)
            bytes.append(reinterpret_cast<char*>(data), count);
        else if (data)
            bytes.append(reinterpret_cast<char*>(data), count * unit);
        X().XFree(data);
        if (after == 0)
            break;
        offset += static_cast<long>(count * (format == 8 ? 1 : format == 16 ? 2 : 4) / 4);
    }
    X().XDeleteProperty(d, w, property);
    return true;
}

// The reader's window, made once on the shared connection.
Window ReaderWindow(Display* d)
{
    static Window window = None;
    static Display* made_on = nullptr;
    if (window == None || made_on != d) {
        window = X().XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        X().XSelectInput(d, window, PropertyChangeMask);
        made_on = d;
    }
    return window;
}

// Asks the owner for the selection in the target's form; bytes gets the data, type its type.
bool Convert(Display* d, const TAtoms& atoms, Atom target, std::string& bytes, Atom& type)
{
    Window w = ReaderWindow(d);
    X().XDeleteProperty(d, w, atoms.Property);
    X().XConvertSelection(d, atoms.Clipboard, target, atoms.Property, w, CurrentTime);
    X().XFlush(d);
    XEvent event;
    bool answered = WaitFor(d, w, SelectionNotify, event, TClock::now() + kAnswerTime, [&](const XEvent& e) {
        return e.xselection.selection == atoms.Clipboard && e.xselection.target == target;
    });
    if (!answered || event.xselection.property == None)
        return false;
    if (!TakeProperty(d, w, atoms.Property, bytes, type))
        return false;
    if (type != atoms.Incr)
        return true;
    // A large text arrives in pieces: each piece is a new value of the property, the empty one ends it.
    X().XFlush(d);
    std::string all;
    for (;;) {
        bool more = WaitFor(d, w, PropertyNotify, event, TClock::now() + kAnswerTime, [&](const XEvent& e) {
            return e.xproperty.atom == atoms.Property && e.xproperty.state == PropertyNewValue;
        });
        if (!more)
            return false;
        std::string piece;
        if (!TakeProperty(d, w, atoms.Property, piece, type))
            continue;
        X().XFlush(d);
        if (piece.empty())
            break;
        if (all.size() + piece.size() > kMaxText)
            return false;
        all += piece;
    }
    bytes = std::move(all);
    return true;
}

bool ReadText(Display* d, std::string& text)
{
    TAtoms atoms(d);
    if (X().XGetSelectionOwner(d, atoms.Clipboard) == None)
        return false;
    // Some owners answer every request with the one form they have (an image, say): only data that says it is
    // text counts.
    std::string bytes;
    Atom type = None;
    if (Convert(d, atoms, atoms.Utf8String, bytes, type) &&
        (type == atoms.Utf8String || type == atoms.TextPlainUtf8 || type == XA_STRING)) {
        text = type == XA_STRING ? Latin1ToUtf8(bytes) : bytes;
        return true;
    }
    if (Convert(d, atoms, XA_STRING, bytes, type) && type == XA_STRING) {
        text = Latin1ToUtf8(bytes);
        return true;
    }
    return false;
}

// Whether the owner lists a text form among its targets; an owner that cannot list them is asked for the text.
bool OffersText(Display* d)
{
    TAtoms atoms(d);
    if (X().XGetSelectionOwner(d, atoms.Clipboard) == None)
        return false;
    std::string bytes;
    Atom type = None;
    if (Convert(d, atoms, atoms.Targets, bytes, type) && type == XA_ATOM) {
        const Atom* targets = reinterpret_cast<const Atom*>(bytes.data());
        for (size_t i = 0; i < bytes.size() / sizeof(Atom); ++i) {
            Atom t = targets[i];
            if (t == atoms.Utf8String || t == XA_STRING || t == atoms.TextPlainUtf8 || t == atoms.Text)
                return true;
        }
        return false;
    }
    std::string text;
    return ReadText(d, text);
}

// ---- The owner process ----

struct TTransfer {
    Window Requestor;
    Atom Property;
    Atom Type;
    const std::string* Data;
    size_t Offset;
    bool Done; // the empty closing piece was sent
};

Time ServerTime(Display* d, Window w, Atom property)
{
    X().XChangeProperty(d, w, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    X().XFlush(d);
    XEvent event;
    X().XWindowEvent(d, w, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void Answer(Display* d, const XSelectionRequestEvent& request, Atom property)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    X().XSendEvent(d, request.requestor, False, NoEventMask, &reply);
}

// The owner's connection broke (the server went away): there is nothing left to serve, and nothing of the
// process that forked it (its exit handlers, its buffers) may run here.
int OwnerLostServer(Display*) { _exit(0); }

[[noreturn]] void ServeSelection(const std::string& utf8, int ready_fd)
{
    Display* d = X().XOpenDisplay(nullptr);
    auto report = [&](char status) {
        (void)!write(ready_fd, &status, 1);
        close(ready_fd);
    };
    if (!d) {
        report('0');
        _exit(1);
    }
    InstallX11ErrorHandler();
    X().XSetIOErrorHandler(OwnerLostServer);
    TAtoms atoms(d);
    Window w = X().XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    X().XSelectInput(d, w, PropertyChangeMask);
    Time owned_since = ServerTime(d, w, atoms.Property);
    X().XSetSelectionOwner(d, atoms.Clipboard, w, owned_since);
    if (X().XGetSelectionOwner(d, atoms.Clipboard) != w) {
        report('0');
        _exit(1);
    }
    report('1');

    const std::string latin1 = Utf8ToLatin1(utf8);
    // Texts above this size go in pieces: not every client takes a property of many megabytes at once, and the
    // server's request size caps it anyway.
    long max_request = X().XExtendedMaxRequestSize(d) ? X().XExtendedMaxRequestSize(d) : X().XMaxRequestSize(d);
    const size_t largest_whole = std::min(kLargestWhole, static_cast<size_t>(max_request) * 4 / 2);
    std::vector<TTransfer> transfers;

    auto send_piece = [&](TTransfer& t) {
        size_t size = std::min(kIncrementalPiece, t.Data->size() - t.Offset);
        X().XChangeProperty(d, t.Requestor, t.Property, t.Type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.Data->data() + t.Offset), static_cast<int>(size));
        t.Offset += size;
        t.Done = size == 0;
    };

    for (;;) {
        XEvent event;
        X().XNextEvent(d, &event);
        if (event.type == SelectionClear && event.xselectionclear.selection == atoms.Clipboard)
            break; // another client took the clipboard over
        if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            for (size_t i = 0; i < transfers.size(); ++i) {
                TTransfer& t = transfers[i];
                if (t.Requestor != event.xproperty.window || t.Property != event.xproperty.atom)
                    continue;
                if (t.Done) {
                    X().XSelectInput(d, t.Requestor, NoEventMask);
                    transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    send_piece(t);
                }
                break;
            }
            X().XFlush(d);
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        // Old clients name no property: the target's name is used instead.
        Atom property = request.property == None ? request.target : request.property;
        Atom target = request.target;
        if (request.selection != atoms.Clipboard ||
            (request.time != CurrentTime && request.time < owned_since)) {
            Answer(d, request, None);
        } else if (target == atoms.Targets) {
            Atom targets[] = {atoms.Targets,   atoms.Timestamp, atoms.Utf8String,   XA_STRING,
                              atoms.Text,      atoms.TextPlain, atoms.TextPlainUtf8};
            X().XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), sizeof targets / sizeof targets[0]);
            Answer(d, request, property);
        } else if (target == atoms.Timestamp) {
            long stamp = static_cast<long>(owned_since);
            X().XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&stamp), 1);
            Answer(d, request, property);
        } else if (target == atoms.Utf8String || target == atoms.Text || target == atoms.TextPlainUtf8 ||
                   target == XA_STRING || target == atoms.TextPlain) {
            bool latin = target == XA_STRING || target == atoms.TextPlain;
            const std::string& data = latin ? latin1 : utf8;
            Atom type = latin ? XA_STRING : atoms.Utf8String;
            if (data.size() <= largest_whole) {
                X().XChangeProperty(d, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
            } else {
                long size = static_cast<long>(data.size());
                X().XSelectInput(d, request.requestor, PropertyChangeMask);
                X().XChangeProperty(d, request.requestor, property, atoms.Incr, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                transfers.push_back({request.requestor, property, type, &data, 0, false});
            }
            Answer(d, request, property);
        } else {
            Answer(d, request, None);
        }
        X().XFlush(d);
    }
    _exit(0);
}

} // namespace

bool ClipboardHasText()
{
    return WithSharedDisplay([](Display* d) { return OffersText(d); }, false);
}

bool ReadClipboardText(std::string& text)
{
    return WithSharedDisplay(
        [&](Display* d) {
            text.clear();
            return ReadText(d, text);
        },
        false);
}

bool WriteClipboardText(const std::string& text, std::string& error)
{
    {
        std::lock_guard<std::mutex> guard(DisplayLock());
        if (!SharedDisplay()) {
            error = "no X display to hold the clipboard";
            return false;
        }
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error = std::string("cannot start the clipboard owner: ") + std::strerror(errno);
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start the clipboard owner: ") + std::strerror(errno);
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child == 0) {
        // The owner lives on its own: a new session (no terminal's signals), a grandchild (nobody has to reap
        // it), and none of the caller's descriptors, so a pipe reading the caller's output sees its end.
        setsid();
        if (fork() != 0)
            _exit(0);
        signal(SIGPIPE, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        int fd = ready[1] == 3 ? 3 : dup2(ready[1], 3);
        close_range(4, ~0U, 0);
        ServeSelection(text, fd);
    }
    close(ready[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char answer = '0';
    pollfd fd{ready[0], POLLIN, 0};
    if (poll(&fd, 1, kOwnerStartMs) <= 0 || read(ready[0], &answer, 1) != 1)
        answer = '0';
    close(ready[0]);
    if (answer != '1') {
        error = "cannot take the clipboard";
        return false;
    }
    return true;
}
