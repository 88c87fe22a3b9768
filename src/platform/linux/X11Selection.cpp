// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/X11Selection.h"

#include "platform/linux/X11Connection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::x11 {

namespace {

// Each conversion gets its own property (from a small ring), so that a late answer to an
// abandoned conversion cannot land in the next one.
Atom nextTransferProperty(Connection& connection)
{
    static unsigned counter = 0;
    const QByteArray name = "_QUORVEL_SELECTION_" + QByteArray::number(counter++ % 8);
    return connection.atom(name.constData());
}

template <typename Predicate>
bool waitForEvent(Display* display, XEvent* out, Predicate predicate,
                  const QDeadlineTimer& deadline)
{
    auto matches = [](Display*, XEvent* event, XPointer arg) -> Bool {
        return (*reinterpret_cast<Predicate*>(arg))(*event) ? True : False;
    };
    XFlush(display);
    for (;;) {
        if (XCheckIfEvent(display, out, matches, reinterpret_cast<XPointer>(&predicate)))
            return true;
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        const int timeout = remaining < 0 ? -1 : int(std::min<qint64>(remaining, INT_MAX));
        const int ready = ::poll(&descriptor, 1, timeout);
        if (ready > 0)
            XEventsQueued(display, QueuedAfterReading);
        else if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Drops the property notifications our own reads and deletes left in the queue.
void discardPropertyEvents(Display* display, Window window, Atom property)
{
    XEvent event;
    auto isOurs = [window, property](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window &&
               e.xproperty.atom == property;
    };
    while (waitForEvent(display, &event, isOurs, QDeadlineTimer(0))) {
    }
}

struct RawProperty {
    bool exists = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytesAfter = 0;
    QByteArray bytes;
    QList<unsigned long> items;
};

RawProperty readProperty(Display* display, Window window, Atom property, long lengthInUnits,
                         bool remove)
{
    RawProperty result;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, lengthInUnits, remove ? True : False,
                           AnyPropertyType, &result.type, &result.format, &result.count,
                           &result.bytesAfter, &data) != Success)
        return result;
    result.exists = result.type != None;
    if (data && result.count > 0) {
        if (result.format == 8) {
            result.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(result.count));
        } else if (result.format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            result.items = QList<unsigned long>(longs, longs + result.count);
        }
    }
    if (data)
        XFree(data);
    return result;
}

long unitsFor(qint64 bytes)
{
    return long(std::min<qint64>(bytes / 4 + 1, LONG_MAX / 4));
}

} // namespace

Conversion convertSelection(Connection& connection, unsigned long selection, unsigned long target,
                            unsigned long time, const QDeadlineTimer& deadline, qint64 maxBytes)
{
    Display* display = connection.display();
    const Window window = connection.window();
    const Atom property = nextTransferProperty(connection);
    const Atom incr = connection.atom("INCR");
    Conversion result;

    XDeleteProperty(display, window, property);
    XConvertSelection(display, selection, target, property, window, time);
    XEvent event;
    auto isAnswer = [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window &&
               e.xselection.selection == selection && e.xselection.target == target &&
               (e.xselection.property == property || e.xselection.property == None);
    };
    if (!waitForEvent(display, &event, isAnswer, deadline)) {
        result.outcome = Conversion::Outcome::TimedOut;
        connection.scheduleDispatch();
        return result;
    }
    if (event.xselection.property == None) {
        connection.scheduleDispatch();
        return result; // refused
    }
    discardPropertyEvents(display, window, property);

    // Look before taking: a value over the budget is not worth carrying over the wire.
    const RawProperty head = readProperty(display, window, property, 0, false);
    if (!head.exists) {
        connection.scheduleDispatch();
        return result;
    }
    if (head.type != incr) {
        if (qint64(head.bytesAfter) > maxBytes) {
            XDeleteProperty(display, window, property);
            result.outcome = Conversion::Outcome::TooLarge;
        } else {
            const RawProperty value =
                readProperty(display, window, property, unitsFor(qint64(head.bytesAfter)), true);
            result.outcome = Conversion::Outcome::Ok;
            result.type = value.type;
            result.format = value.format;
            result.bytes = value.bytes;
            result.items = value.items;
        }
        discardPropertyEvents(display, window, property);
        connection.scheduleDispatch();
        return result;
    }

    // INCR: the owner announces a lower bound of the size, then sends chunks, each after we
    // delete the previous one, and ends with an empty one.
    const RawProperty announcement = readProperty(display, window, property, 1, false);
    if (!announcement.items.isEmpty() && qint64(announcement.items.first()) > maxBytes) {
        result.outcome = Conversion::Outcome::TooLarge; // left undeleted: the owner never starts
        connection.scheduleDispatch();
        return result;
    }
    XDeleteProperty(display, window, property);
    QByteArray bytes;
    auto isNewChunk = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window &&
               e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
    };
    for (;;) {
        if (!waitForEvent(display, &event, isNewChunk, deadline)) {
            result.outcome = Conversion::Outcome::TimedOut;
            break;
        }
        const RawProperty chunk =
            readProperty(display, window, property, unitsFor(maxBytes - bytes.size()), true);
        if (chunk.bytesAfter > 0 || bytes.size() + chunk.bytes.size() > maxBytes) {
            XDeleteProperty(display, window, property);
            result.outcome = Conversion::Outcome::TooLarge;
            break;
        }
        if (chunk.count == 0) {
            result.outcome = Conversion::Outcome::Ok;
            result.type = chunk.type;
            result.format = 8;
            result.bytes = bytes;
            break;
        }
        if (chunk.format != 8)
            break; // only byte streams come in pieces; refuse anything else
        bytes += chunk.bytes;
    }
    discardPropertyEvents(display, window, property);
    connection.scheduleDispatch();
    return result;
}

SelectionOwner::SelectionOwner(Connection& connection, unsigned long selection)
    : m_connection(connection), m_selection(selection)
{
    // Larger values go in pieces (INCR), each well within one request.
    m_chunk = std::min<qsizetype>(qsizetype(XMaxRequestSize(connection.display())) * 4 - 1024,
                                  256 * 1024);
}

bool SelectionOwner::own(QList<ServedTarget> targets, unsigned long time)
{
    Display* display = m_connection.display();
    const Window window = m_connection.window();
    XSetSelectionOwner(display, m_selection, window, time);
    m_owned = XGetSelectionOwner(display, m_selection) == window;
    m_time = time;
    m_targets = m_owned ? std::move(targets) : QList<ServedTarget>();
    m_aliases.clear();
    m_connection.scheduleDispatch();
    return m_owned;
}

void SelectionOwner::disown(unsigned long time)
{
    XSetSelectionOwner(m_connection.display(), m_selection, None, time);
    XFlush(m_connection.display());
    m_owned = false;
    m_targets.clear();
    m_aliases.clear();
}

void SelectionOwner::setAlias(unsigned long alias, unsigned long target)
{
    m_aliases[alias] = target;
}

void SelectionOwner::handleEvent(XEvent& event)
{
    switch (event.type) {
    case SelectionRequest:
        if (event.xselectionrequest.owner == m_connection.window() &&
            event.xselectionrequest.selection == m_selection)
            answer(event);
        break;
    case SelectionClear:
        // A clear queued before our latest own() must not undo it: ask the server.
        if (m_owned && event.xselectionclear.window == m_connection.window() &&
            event.xselectionclear.selection == m_selection &&
            XGetSelectionOwner(m_connection.display(), m_selection) != m_connection.window()) {
            m_owned = false;
            m_targets.clear();
            m_aliases.clear();
        }
        break;
    case PropertyNotify:
        if (event.xproperty.state == PropertyDelete)
            continueTransfer(event.xproperty.window, event.xproperty.atom);
        break;
    case DestroyNotify:
        std::erase_if(m_transfers, [&](const auto& entry) {
            return entry.first.first == event.xdestroywindow.window;
        });
        break;
    default:
        break;
    }
}

void SelectionOwner::answer(XEvent& request)
{
    const XSelectionRequestEvent& req = request.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = m_connection.display();
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;

    ErrorTrap trap(m_connection.display()); // the requestor may be gone already
    if (m_owned && (req.time == CurrentTime || req.time >= m_time)) {
        const Atom property = req.property != None ? req.property : req.target; // old clients
        reply.xselection.property = serve(req.requestor, req.target, property);
    }
    XSendEvent(m_connection.display(), req.requestor, False, NoEventMask, &reply);
    trap.sync();
}

unsigned long SelectionOwner::serve(unsigned long requestor, unsigned long target,
                                    unsigned long property)
{
    Display* display = m_connection.display();
    if (target == m_connection.atom("TARGETS")) {
        QList<long> atoms = {long(target), long(m_connection.atom("TIMESTAMP")),
                             long(m_connection.atom("MULTIPLE"))};
        for (const ServedTarget& served : std::as_const(m_targets))
            atoms.append(long(served.atom));
        for (const auto& [alias, original] : m_aliases)
            atoms.append(long(alias));
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.constData()),
                        int(atoms.size()));
        return property;
    }
    if (target == m_connection.atom("MULTIPLE"))
        return serveMultiple(requestor, property);
    if (target == m_connection.atom("TIMESTAMP")) {
        const long time = long(m_time);
        XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return property;
    }
    const auto alias = m_aliases.find(target);
    const unsigned long wanted = alias != m_aliases.end() ? alias->second : target;
    const auto served = std::find_if(m_targets.cbegin(), m_targets.cend(),
                                     [wanted](const ServedTarget& t) { return t.atom == wanted; });
    if (served == m_targets.cend())
        return None;

    if (served->bytes.size() > m_chunk) {
        // The requestor deleting each piece tells us to send the next.
        XSelectInput(display, requestor, PropertyChangeMask | StructureNotifyMask);
        const long size = long(served->bytes.size());
        XChangeProperty(display, requestor, property, m_connection.atom("INCR"), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
        m_transfers[{requestor, property}] = Transfer{served->type, served->bytes, 0};
        return property;
    }
    XChangeProperty(display, requestor, property, served->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(served->bytes.constData()),
                    int(served->bytes.size()));
    return property;
}

unsigned long SelectionOwner::serveMultiple(unsigned long requestor, unsigned long property)
{
    // The requestor's property lists (target, property) pairs; each target is served into
    // its property, and a pair that could not be served gets None for its property. Clipboard
    // managers fetch everything this way.
    Display* display = m_connection.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, requestor, property, 0, 4096, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return None;
    if (!data || format != 32 || count % 2 != 0 || count == 0) {
        if (data)
            XFree(data);
        return None;
    }
    std::vector<long> pairs(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const unsigned long wanted = (unsigned long)pairs[i];
        const unsigned long into = (unsigned long)pairs[i + 1];
        if (wanted == m_connection.atom("MULTIPLE") || into == None ||
            serve(requestor, wanted, into) == None)
            pairs[i + 1] = long(None);
    }
    XChangeProperty(display, requestor, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
    return property;
}

void SelectionOwner::continueTransfer(unsigned long requestor, unsigned long property)
{
    const auto found = m_transfers.find({requestor, property});
    if (found == m_transfers.end())
        return;
    Transfer& transfer = found->second;
    Display* display = m_connection.display();
    const qsizetype length = std::min(m_chunk, transfer.bytes.size() - transfer.offset);

    ErrorTrap trap(display);
    XChangeProperty(
        display, requestor, property, transfer.type, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(transfer.bytes.constData() + transfer.offset),
        int(length));
    transfer.offset += length;
    if (length == 0) { // the empty piece ends the transfer
        m_transfers.erase(found);
        const bool more =
            std::any_of(m_transfers.cbegin(), m_transfers.cend(),
                        [requestor](const auto& e) { return e.first.first == requestor; });
        if (!more)
            XSelectInput(display, requestor, NoEventMask);
    }
    if (trap.sync() != 0)
        std::erase_if(m_transfers,
                      [requestor](const auto& e) { return e.first.first == requestor; });
}

} // namespace platform::x11
