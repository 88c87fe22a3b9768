// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Pasteboard.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Selection.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <list>
#include <poll.h>
#include <vector>

namespace platform {

namespace {

// No single wait of the main thread is longer than the copy road's whole window.
constexpr int kSnapshotTimeMs = 1000;
constexpr int kOwnerHistory = 64;
// At quit: long enough for a manager to read a large image, short enough not to hold up a
// logout.
constexpr int kHandOverTimeMs = 3000;
constexpr int kManagerStartMs = 500;
constexpr qint64 kSnapshotBytes = 64 * 1024 * 1024;
constexpr qint64 kTextBytes = 64 * 1024 * 1024;

// Text targets, most faithful first.
const char* const kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                                    "text/plain"};

// Targets that describe the selection or act on it rather than hold its contents; TEXT is
// an alias the owner answers with one of the others.
bool isMetaTarget(const QByteArray& name)
{
    static const QSet<QByteArray> meta = {"TARGETS",         "MULTIPLE", "TIMESTAMP",
                                          "SAVE_TARGETS",    "DELETE",   "INSERT_SELECTION",
                                          "INSERT_PROPERTY", "TEXT"};
    // Qt lists its internal aliases of the real formats (application/x-qt-image…).
    return meta.contains(name) || name.startsWith("application/x-qt-");
}

// What Qt itself owns in this process (a copy out of one of Quorvel's own text fields). Qt
// answers other clients only from the event loop, which our waits block: read it locally.
const QMimeData* ownedByQt(QClipboard::Mode mode)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool owned =
        mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
    return owned ? clipboard->mimeData(mode) : nullptr;
}

std::optional<QString> textOf(const QMimeData* data)
{
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace

// A text read that waits for the owner from the event loop: first the targets it offers, then
// each text target among them in turn, until one gives text.
struct PendingTextRead {
    int id = 0;
    Pasteboard::TextCallback done;
    unsigned long time = 0;
    bool listed = false;    // the owner's targets are known
    QList<Atom> candidates; // text targets still to ask for
    std::unique_ptr<x11::ConversionSteps> steps;
};

struct X11Pasteboard::State {
    std::unique_ptr<x11::Connection> connection;
    std::unique_ptr<x11::SelectionOwner> owner;
    int listener = 0;
    int xfixesEventBase = -1;
    qint64 count = 0;
    Window lastOwner = None; // without XFixes: owner changes seen by polling changeCount()
    Atom clipboard = None;
    QList<std::pair<qint64, qint64>> owners; // (count after the change, owner's process)
    const qint64 ownPid = QCoreApplication::applicationPid();
    std::list<PendingTextRead> reads;
    int nextReadId = 1;
    QObject context; // of the reads' deadlines

    Display* display() const { return connection->display(); }
    Atom atom(const char* name) const { return connection->atom(name); }

    void handleEvent(XEvent& event)
    {
        for (auto read = reads.begin(); read != reads.end(); ++read) {
            if (read->steps && read->steps->wants(event)) {
                read->steps->take(event);
                if (read->steps->done())
                    readStepDone(read);
                return;
            }
        }
        if (xfixesEventBase >= 0 && event.type == xfixesEventBase + XFixesSelectionNotify) {
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notify.selection == clipboard)
                changed(notify.subtype == XFixesSetSelectionOwnerNotify ? notify.owner : None);
            return;
        }
        owner->handleEvent(event);
    }

    // Whether we still own the clipboard is known from the SelectionClear the server sends
    // when another program takes it; one may be on its way while the main thread has not
    // returned to the event loop (a copy just before the shortcut).
    void catchUp()
    {
        XSync(display(), False);
        connection->dispatchPending();
    }

    // Asked while the change is news: a copying program such as xclip may be gone soon after.
    void changed(Window owner)
    {
        ++count;
        const qint64 pid = owner == None                   ? 0
                           : owner == connection->window() ? ownPid
                                                           : connection->clientPid(owner);
        owners.append({count, pid});
        if (owners.size() > kOwnerHistory)
            owners.removeFirst();
    }

    // Without XFixes the server tells nothing of others' changes; ours are counted here.
    void countOwnChange()
    {
        if (xfixesEventBase < 0)
            changed(owner->owns() ? connection->window() : None);
    }

    static std::optional<QString> decodeText(Atom type, QByteArray bytes, const State& state)
    {
        if (bytes.endsWith('\0')) // some owners end text with a NUL
            bytes.chop(1);
        if (type == XA_STRING)
            return QString::fromLatin1(bytes);
        if (type == state.atom("COMPOUND_TEXT"))
            return std::nullopt; // only for very old owners, who offer STRING as well
        return QString::fromUtf8(bytes);
    }

    std::optional<QString> ownText() const
    {
        for (const char* name : kTextTargets) {
            const Atom wanted = atom(name);
            for (const x11::ServedTarget& target : owner->targets()) {
                if (target.atom == wanted)
                    return decodeText(target.type, target.bytes, *this);
            }
        }
        return std::nullopt;
    }

    // The text targets to ask for, most faithful first, given the owner's answer to TARGETS:
    // those it offers, or all of them when it would not say.
    QList<Atom> textCandidates(const x11::Conversion& offered) const
    {
        QList<Atom> candidates;
        for (const char* name : kTextTargets) {
            const Atom target = atom(name);
            if (offered.outcome != x11::Conversion::Outcome::Ok || offered.items.contains(target))
                candidates.append(target);
        }
        return candidates;
    }

    std::optional<QString> readText(Atom selection, int timeoutMs)
    {
        if (timeoutMs <= 0 || XGetSelectionOwner(display(), selection) == None)
            return std::nullopt;
        const Time time = connection->serverTime();
        const QDeadlineTimer deadline(timeoutMs);
        const x11::Conversion offered = x11::convertSelection(
            *connection, selection, atom("TARGETS"), time, deadline, 1024 * 1024);
        if (offered.outcome == x11::Conversion::Outcome::TimedOut)
            return std::nullopt;

        const QList<Atom> candidates = textCandidates(offered);
        for (const Atom target : candidates) {
            const x11::Conversion value =
                x11::convertSelection(*connection, selection, target, time, deadline, kTextBytes);
            if (value.outcome == x11::Conversion::Outcome::TimedOut)
                return std::nullopt;
            if (value.outcome != x11::Conversion::Outcome::Ok || value.format != 8)
                continue;
            if (auto text = decodeText(value.type, value.bytes, *this))
                return text;
        }
        return std::nullopt;
    }

    void startRead(Pasteboard::TextCallback done, int timeoutMs)
    {
        PendingTextRead& read = reads.emplace_back();
        read.id = nextReadId++;
        read.done = std::move(done);
        read.time = connection->serverTime();
        read.steps = std::make_unique<x11::ConversionSteps>(
            *connection, clipboard, atom("TARGETS"), read.time,
            x11::nextTransferProperty(*connection, "_QUORVEL_TEXT_"), 1024 * 1024);
        QTimer::singleShot(timeoutMs, &context, [this, id = read.id] {
            for (auto r = reads.begin(); r != reads.end(); ++r) {
                if (r->id == id)
                    return finishRead(r, {std::nullopt, /*timedOut=*/true});
            }
        });
        // Answers that came in while the server was asked for the time are queued already.
        connection->scheduleDispatch();
    }

    void readStepDone(std::list<PendingTextRead>::iterator read)
    {
        const x11::Conversion answer = read->steps->result();
        if (!read->listed) {
            read->listed = true;
            read->candidates = textCandidates(answer);
        } else if (answer.outcome == x11::Conversion::Outcome::Ok && answer.format == 8) {
            if (auto text = decodeText(answer.type, answer.bytes, *this))
                return finishRead(read, {std::move(text), false});
        }
        if (read->candidates.isEmpty())
            return finishRead(read, {});
        const Atom target = read->candidates.takeFirst();
        read->steps = std::make_unique<x11::ConversionSteps>(
            *connection, clipboard, target, read->time, read->steps->property(), kTextBytes);
    }

    // The read leaves the list before its callback runs: the callback may start another.
    void finishRead(std::list<PendingTextRead>::iterator read, PasteboardText result)
    {
        Pasteboard::TextCallback done = std::move(read->done);
        reads.erase(read);
        done(result);
    }

    QList<x11::ServedTarget> textTargets(const QString& text) const
    {
        const QByteArray utf8 = text.toUtf8();
        QList<x11::ServedTarget> targets;
        for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"})
            targets.append({name, atom(name), atom(name), utf8});
        // STRING is Latin-1: offer it only when nothing would be lost.
        const bool latin1 =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
        if (latin1)
            targets.append({"STRING", XA_STRING, XA_STRING, text.toLatin1()});
        return targets;
    }

    void own(QList<x11::ServedTarget> targets)
    {
        owner->own(std::move(targets), connection->serverTime());
        for (const char* name : kTextTargets) {
            const Atom target = atom(name);
            const bool present = std::any_of(owner->targets().cbegin(), owner->targets().cend(),
                                             [target](const auto& t) { return t.atom == target; });
            if (present && target != atom("TEXT")) {
                owner->setAlias(atom("TEXT"), target);
                break;
            }
        }
        countOwnChange();
    }
};

X11Pasteboard::X11Pasteboard() : d(std::make_unique<State>())
{
    d->connection = x11::Connection::open();
    if (!d->connection)
        return;
    d->clipboard = d->atom("CLIPBOARD");
    d->owner = std::make_unique<x11::SelectionOwner>(*d->connection, d->clipboard);
    int errorBase = 0;
    if (XFixesQueryExtension(d->display(), &d->xfixesEventBase, &errorBase)) {
        XFixesSelectSelectionInput(d->display(), d->connection->window(), d->clipboard,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    } else {
        d->xfixesEventBase = -1;
    }
    d->lastOwner = XGetSelectionOwner(d->display(), d->clipboard);
    d->listener = d->connection->addListener([this](XEvent& event) { d->handleEvent(event); });
    XFlush(d->display());
}

X11Pasteboard::~X11Pasteboard()
{
    if (!d->connection)
        return;
    handOverToClipboardManager();
    d->connection->removeListener(d->listener);
}

bool X11Pasteboard::handOverToClipboardManager()
{
    // On X11 the owner serves the clipboard: what Quorvel owns (a copied rewrite, the user's
    // own clipboard put back after a copy or paste) would go with it. A clipboard manager
    // that owns CLIPBOARD_MANAGER takes every format over when asked with SAVE_TARGETS.
    if (!d->connection || !d->owner->owns())
        return false;
    Display* display = d->display();
    const Atom manager = d->atom("CLIPBOARD_MANAGER");
    if (XGetSelectionOwner(display, manager) == None)
        return false;
    const Time time = d->connection->serverTime();
    const Atom property = d->atom("_QUORVEL_SAVE_TARGETS");
    const Window window = d->connection->window();
    std::vector<long> targets;
    for (const x11::ServedTarget& target : d->owner->targets())
        targets.push_back(long(target.atom));
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));

    // Requests already under way (a manager reading each copy as it comes) are answered
    // first; only those that follow the hand-over count as the manager taking it.
    XSync(display, False);
    d->connection->dispatchPending();
    bool answered = false;
    bool saved = false;
    bool fetching = false;
    const int listener = d->connection->addListener([&](XEvent& event) {
        if (event.type == SelectionNotify && event.xselection.selection == manager &&
            event.xselection.requestor == window) {
            answered = true;
            saved = event.xselection.property != None;
        } else if (event.type == SelectionRequest &&
                   event.xselectionrequest.selection == d->clipboard) {
            fetching = true;
        }
    });
    XConvertSelection(display, manager, d->atom("SAVE_TARGETS"), property, window, time);
    XFlush(display);
    // The manager asks for the formats meanwhile; the listeners answer it. One that does not
    // start asking soon (some keep every copy as it comes, and never answer) is not waited
    // for.
    const QDeadlineTimer deadline(kHandOverTimeMs);
    const QDeadlineTimer start(kManagerStartMs);
    while (!answered && !deadline.hasExpired() && (fetching || !start.hasExpired())) {
        d->connection->dispatchPending();
        if (answered)
            break;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        const qint64 wait = fetching ? deadline.remainingTime() : start.remainingTime();
        ::poll(&descriptor, 1, int(std::max<qint64>(1, wait)));
    }
    d->connection->removeListener(listener);
    return saved;
}

std::optional<QString> X11Pasteboard::text(int timeoutMs)
{
    if (!d->connection)
        return std::nullopt;
    d->catchUp();
    if (d->owner->owns())
        return d->ownText();
    if (const QMimeData* qt = ownedByQt(QClipboard::Clipboard))
        return textOf(qt);
    return d->readText(d->clipboard, timeoutMs);
}

void X11Pasteboard::readText(TextCallback done, int timeoutMs)
{
    if (!d->connection)
        return done({});
    d->catchUp();
    if (d->owner->owns())
        return done({d->ownText(), false});
    if (const QMimeData* qt = ownedByQt(QClipboard::Clipboard))
        return done({textOf(qt), false});
    if (XGetSelectionOwner(d->display(), d->clipboard) == None)
        return done({});
    if (timeoutMs <= 0)
        return done({std::nullopt, true});
    d->startRead(std::move(done), timeoutMs);
}

void X11Pasteboard::clear()
{
    if (!d->connection)
        return;
    d->owner->disown(d->connection->serverTime());
    d->countOwnChange();
}

void X11Pasteboard::setText(const QString& text, bool transient)
{
    if (!d->connection)
        return;
    QList<x11::ServedTarget> targets = d->textTargets(text);
    if (transient) {
        // Klipper's convention, followed by other clipboard managers: keep out of history.
        const Atom hint = d->atom("x-kde-passwordManagerHint");
        targets.append({"x-kde-passwordManagerHint", hint, hint, QByteArrayLiteral("secret")});
    }
    d->own(std::move(targets));
}

qint64 X11Pasteboard::changeCount()
{
    if (!d->connection)
        return d->count;
    // The round trip makes sure every notification the server sent so far has arrived.
    XSync(d->display(), False);
    d->connection->dispatchPending();
    if (d->xfixesEventBase < 0) {
        const Window owner = XGetSelectionOwner(d->display(), d->clipboard);
        if (owner != d->lastOwner && owner != d->connection->window())
            d->changed(owner);
        d->lastOwner = owner;
    }
    return d->count;
}

QList<qint64> X11Pasteboard::ownersSince(qint64 count)
{
    changeCount(); // every notification so far
    QList<qint64> pids;
    for (const auto& [after, pid] : std::as_const(d->owners)) {
        if (after > count)
            pids.append(pid);
    }
    return pids;
}

PasteboardSnapshot X11Pasteboard::snapshot()
{
    PasteboardSnapshot snapshot;
    if (!d->connection)
        return snapshot;
    d->catchUp();
    if (d->owner->owns()) {
        for (const x11::ServedTarget& target : d->owner->targets())
            snapshot.formats.append({QString::fromLatin1(target.name), target.bytes});
        return snapshot;
    }
    if (const QMimeData* qt = ownedByQt(QClipboard::Clipboard)) {
        // Qt's MIME names, with the text under the targets other clients ask for.
        if (qt->hasText()) {
            for (const x11::ServedTarget& target : d->textTargets(qt->text()))
                snapshot.formats.append({QString::fromLatin1(target.name), target.bytes});
        }
        for (const QString& format : qt->formats()) {
            if (!format.startsWith(QLatin1String("text/plain")) && !isMetaTarget(format.toUtf8()))
                snapshot.formats.append({format, qt->data(format)});
        }
        return snapshot;
    }
    if (XGetSelectionOwner(d->display(), d->clipboard) == None)
        return snapshot;

    const QDeadlineTimer deadline(kSnapshotTimeMs);
    const Time time = d->connection->serverTime();
    const x11::Conversion offered = x11::convertSelection(
        *d->connection, d->clipboard, d->atom("TARGETS"), time, deadline, 1024 * 1024);
    if (offered.outcome != x11::Conversion::Outcome::Ok || offered.items.isEmpty()) {
        // An owner that cannot list its formats still has text to give, or is stuck.
        snapshot.complete = offered.outcome != x11::Conversion::Outcome::TimedOut;
        if (auto text = snapshot.complete ? d->readText(d->clipboard, int(deadline.remainingTime()))
                                          : std::nullopt)
            snapshot.formats.append({QStringLiteral("UTF8_STRING"), text->toUtf8()});
        return snapshot;
    }

    std::vector<Atom> atoms(offered.items.cbegin(), offered.items.cend());
    std::vector<char*> names(atoms.size(), nullptr);
    if (!XGetAtomNames(d->display(), atoms.data(), int(atoms.size()), names.data()))
        names.assign(atoms.size(), nullptr);

    qint64 total = 0;
    QSet<Atom> seen;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const QByteArray name = names[i] ? QByteArray(names[i]) : QByteArray();
        if (name.isEmpty() || isMetaTarget(name) || seen.contains(atoms[i]))
            continue;
        seen.insert(atoms[i]);
        if (deadline.hasExpired()) {
            snapshot.complete = false;
            break;
        }
        const x11::Conversion value = x11::convertSelection(*d->connection, d->clipboard, atoms[i],
                                                            time, deadline, kSnapshotBytes - total);
        switch (value.outcome) {
        case x11::Conversion::Outcome::Ok:
            if (value.format == 8) { // atom lists and integers are not contents
                snapshot.formats.append({QString::fromUtf8(name), value.bytes});
                total += value.bytes.size();
            }
            break;
        case x11::Conversion::Outcome::Refused:
            break;
        case x11::Conversion::Outcome::TimedOut:
        case x11::Conversion::Outcome::TooLarge:
            snapshot.complete = false;
            break;
        }
    }
    for (char* name : names) {
        if (name)
            XFree(name);
    }
    return snapshot;
}

void X11Pasteboard::restore(const PasteboardSnapshot& snapshot)
{
    if (!d->connection)
        return;
    if (snapshot.isEmpty()) {
        clear();
        return;
    }
    QList<x11::ServedTarget> targets;
    for (const auto& [name, bytes] : snapshot.formats) {
        const QByteArray latin = name.toUtf8();
        const Atom atom = d->atom(latin.constData());
        targets.append({latin, atom, atom, bytes});
    }
    d->own(std::move(targets));
}

std::optional<QString> X11Pasteboard::primaryText(int timeoutMs)
{
    if (!d->connection)
        return std::nullopt;
    if (const QMimeData* qt = ownedByQt(QClipboard::Selection))
        return textOf(qt);
    return d->readText(XA_PRIMARY, timeoutMs);
}

qint64 X11Pasteboard::primaryOwnerPid()
{
    if (!d->connection)
        return 0;
    const Window owner = XGetSelectionOwner(d->display(), XA_PRIMARY);
    return owner == None ? 0 : d->connection->clientPid(owner);
}

} // namespace platform
