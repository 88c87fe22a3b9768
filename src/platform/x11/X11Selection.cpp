// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Selection.h"

#include "platform/x11/X11Connection.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <poll.h>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::x11 {

namespace {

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

unsigned long nextTransferProperty(Connection& connection, const char* prefix)
{
    static std::map<std::string, unsigned> counters;
    const QByteArray name = prefix + QByteArray::number(counters[prefix]++ % 8);
    return connection.atom(name.constData());
}

ConversionSteps::ConversionSteps(Connection& connection, unsigned long selection,
                                 unsigned long target, unsigned long time, unsigned long property,
                                 qint64 maxBytes)
    : m_connection(connection), m_selection(selection), m_target(target), m_property(property),
      m_maxBytes(maxBytes)
{
    Display* display = connection.display();
    XDeleteProperty(display, connection.window(), property);
    XConvertSelection(display, selection, target, property, connection.window(), time);
    XFlush(display);
}

bool ConversionSteps::wants(const XEvent& e) const
{
    const Window window = m_connection.window();
    switch (m_phase) {
    case Phase::Answer:
        return e.type == SelectionNotify && e.xselection.requestor == window &&
               e.xselection.selection == m_selection && e.xselection.target == m_target &&
               (e.xselection.property == m_property || e.xselection.property == None);
    case Phase::Pieces:
        return e.type == PropertyNotify && e.xproperty.window == window &&
               e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue;
    case Phase::Done:
        break;
    }
    return false;
}

void ConversionSteps::finish(Conversion::Outcome outcome)
{
    m_result.outcome = outcome;
    m_phase = Phase::Done;
}

void ConversionSteps::stop()
{
    if (done())
        return;
    m_result.bytes.clear();
    finish(Conversion::Outcome::TimedOut);
}

void ConversionSteps::take(XEvent& event)
{
    Display* display = m_connection.display();
    const Window window = m_connection.window();
    if (m_phase == Phase::Answer) {
        if (event.xselection.property == None)
            return finish(Conversion::Outcome::Refused);
        // Look before taking: a value over the budget is not worth carrying over the wire.
        const RawProperty head = readProperty(display, window, m_property, 0, false);
        if (!head.exists)
            return finish(Conversion::Outcome::Refused);
        if (head.type != m_connection.atom("INCR")) {
            if (qint64(head.bytesAfter) > m_maxBytes) {
                XDeleteProperty(display, window, m_property);
                return finish(Conversion::Outcome::TooLarge);
            }
            const RawProperty value =
                readProperty(display, window, m_property, unitsFor(qint64(head.bytesAfter)), true);
            m_result.type = value.type;
            m_result.format = value.format;
            m_result.bytes = value.bytes;
            m_result.items = value.items;
            return finish(Conversion::Outcome::Ok);
        }
        // INCR: the owner announces a lower bound of the size, then sends pieces, each after
        // we delete the previous one, and ends with an empty one.
        const RawProperty announcement = readProperty(display, window, m_property, 1, false);
        if (!announcement.items.isEmpty() && qint64(announcement.items.first()) > m_maxBytes)
            return finish(Conversion::Outcome::TooLarge); // left undeleted: the owner never starts
        XDeleteProperty(display, window, m_property);
        XFlush(display);
        m_phase = Phase::Pieces;
        return;
    }
    const RawProperty piece = readProperty(display, window, m_property,
                                           unitsFor(m_maxBytes - m_result.bytes.size()), true);
    XFlush(display);
    if (piece.bytesAfter > 0 || m_result.bytes.size() + piece.bytes.size() > m_maxBytes) {
        XDeleteProperty(display, window, m_property);
        m_result.bytes.clear();
        return finish(Conversion::Outcome::TooLarge);
    }
    if (piece.count == 0) {
        m_result.type = piece.type;
        m_result.format = 8;
        return finish(Conversion::Outcome::Ok);
    }
    if (piece.format != 8) {
        m_result.bytes.clear();
        return finish(Conversion::Outcome::Refused); // only byte streams come in pieces
    }
    m_result.bytes += piece.bytes;
}

Conversion convertSelection(Connection& connection, unsigned long selection, unsigned long target,
                            unsigned long time, const QDeadlineTimer& deadline, qint64 maxBytes)
{
    Display* display = connection.display();
    const Window window = connection.window();
    ConversionSteps steps(connection, selection, target, time, nextTransferProperty(connection),
                          maxBytes);
    auto wanted = [&steps](const XEvent& e) { return steps.wants(e); };
    XEvent event;
    while (!steps.done()) {
        if (!waitForEvent(display, &event, wanted, deadline)) {
            steps.stop();
            break;
        }
        const bool answer = !steps.isAnswered();
        steps.take(event);
        // The owner's own notice of the value it set came before its answer, and our reads
        // and deletes leave notices too: none of them is a piece still to come.
        if (answer)
            discardPropertyEvents(display, window, steps.property());
    }
    discardPropertyEvents(display, window, steps.property());
    connection.scheduleDispatch();
    return steps.result();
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
