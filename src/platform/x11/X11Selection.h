// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <map>
#include <utility>

union _XEvent;

namespace platform::x11 {

class Connection;

// ICCCM selection transfers on a connection of our own. Qt's QClipboard is not used: while
// the main thread blocks (the copy road polls without returning to the event loop) Qt keeps
// the format list of an earlier owner and the timestamp of its last processed event, so it
// misreads a fresh copy and its writes are refused by the server as too old.

// One conversion's answer.
struct Conversion {
    enum class Outcome { Ok, Refused, TimedOut, TooLarge };
    Outcome outcome = Outcome::Refused;
    unsigned long type = 0;
    int format = 0;
    QByteArray bytes;           // format 8
    QList<unsigned long> items; // format 32 (atoms, integers)
};

// A property of our window for one conversion's answer, from a small ring per prefix, so that
// a late answer to an abandoned conversion cannot land in the next one.
unsigned long nextTransferProperty(Connection& connection,
                                   const char* prefix = "_QUORVEL_SELECTION_");

// One conversion, moved on by the events that concern it. The constructor asks the owner;
// convertSelection() then waits for the events on the spot, while a caller that must not hold
// up its thread hands them over from the event loop as they come.
class ConversionSteps {
public:
    ConversionSteps(Connection& connection, unsigned long selection, unsigned long target,
                    unsigned long time, unsigned long property, qint64 maxBytes);
    // Whether the event is one this conversion waits for: its answer, or the next piece of it.
    bool wants(const _XEvent& event) const;
    // Takes an event wants() accepted.
    void take(_XEvent& event);
    bool done() const { return m_phase == Phase::Done; }
    // Gives up waiting: the answer is TimedOut.
    void stop();
    // Once done().
    const Conversion& result() const { return m_result; }
    unsigned long property() const { return m_property; }
    bool isAnswered() const { return m_phase != Phase::Answer; }

private:
    enum class Phase { Answer, Pieces, Done };
    void finish(Conversion::Outcome outcome);

    Connection& m_connection;
    unsigned long m_selection;
    unsigned long m_target;
    unsigned long m_property;
    qint64 m_maxBytes;
    Phase m_phase = Phase::Answer;
    Conversion m_result;
};

// Asks a selection's owner for one target and waits for it (INCR included) without the event
// loop, until the deadline.
Conversion convertSelection(Connection& connection, unsigned long selection, unsigned long target,
                            unsigned long time, const QDeadlineTimer& deadline, qint64 maxBytes);

// One target we serve: its name and atom, the property type and the bytes (format 8).
struct ServedTarget {
    QByteArray name;
    unsigned long atom = 0;
    unsigned long type = 0;
    QByteArray bytes;
};

// Owns a selection on our connection's window and answers requests for it from the event
// loop (TARGETS, TIMESTAMP, MULTIPLE, every stored target, INCR for large ones).
class SelectionOwner {
public:
    SelectionOwner(Connection& connection, unsigned long selection);

    // False when the server did not make us the owner.
    bool own(QList<ServedTarget> targets, unsigned long time);
    // Gives the selection up: it has no owner afterwards.
    void disown(unsigned long time);
    bool owns() const { return m_owned; }
    const QList<ServedTarget>& targets() const { return m_targets; }
    // An alias answered with another target's bytes (TEXT with UTF8_STRING's).
    void setAlias(unsigned long alias, unsigned long target);

    void handleEvent(_XEvent& event);

private:
    struct Transfer {
        unsigned long type = 0;
        QByteArray bytes;
        qsizetype offset = 0;
    };
    void answer(_XEvent& request);
    unsigned long serve(unsigned long requestor, unsigned long target, unsigned long property);
    unsigned long serveMultiple(unsigned long requestor, unsigned long property);
    void continueTransfer(unsigned long requestor, unsigned long property);

    Connection& m_connection;
    unsigned long m_selection;
    bool m_owned = false;
    unsigned long m_time = 0;
    QList<ServedTarget> m_targets;
    std::map<unsigned long, unsigned long> m_aliases;
    std::map<std::pair<unsigned long, unsigned long>, Transfer> m_transfers; // (window, property)
    qsizetype m_chunk = 0;
};

} // namespace platform::x11
