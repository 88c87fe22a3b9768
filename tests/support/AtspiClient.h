// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct _AtspiAccessible;

namespace testsupport::atspi {

// One object on the accessibility bus, as a screen reader sees it. Holds a reference.
class Element {
public:
    Element() = default;
    explicit Element(_AtspiAccessible* adopted) : m_node(adopted) {}
    Element(const Element& other);
    Element& operator=(const Element& other);
    ~Element();

    explicit operator bool() const { return m_node != nullptr; }

    // Forgets what the client keeps of this object and those below it: what is asked next is
    // asked afresh (the cache follows events only while GLib dispatches them).
    void refresh() const;

    QString name() const;
    QString description() const;
    qint64 processId() const;
    QString role() const; // AT-SPI's role name: "push button", "menu item", "text"...
    // The states a test asks about, read in one call.
    struct States {
        bool showing = false;
        bool visible = false;
        bool enabled = false;
        bool sensitive = false;
        bool checked = false;
        bool focused = false;
    };
    States states() const;
    bool isShowing() const { return states().showing; }
    bool isEnabled() const { return states().enabled; }
    bool isSensitive() const { return states().sensitive; }
    bool isChecked() const { return states().checked; }
    bool isFocused() const { return states().focused; }
    bool isPasswordText() const { return role() == QLatin1String("password text"); }
    QList<Element> children() const;
    Element parent() const;
    std::optional<QRect> screenExtents() const;
    // The Text interface's whole text; empty without one.
    QString text() const;

    // Runs the action of that name (case-insensitive), or the first one when name is empty.
    bool doAction(const QString& name = QString()) const;
    // Runs the first action whose name is one of these (case-insensitive).
    bool doAnyAction(const QStringList& names) const;
    // Gives the object the keyboard focus (Component.GrabFocus, else a "SetFocus" action).
    bool grabFocus() const;

    // The first object below this one (itself included) with this name and, unless empty,
    // this role; searched breadth-first.
    Element find(const QString& name, const QString& role = QString(), int budget = 4000) const;
    // Every object below this one with this role.
    QList<Element> findAll(const QString& role, int budget = 4000) const;

private:
    _AtspiAccessible* m_node = nullptr;
};

// Records the bus's events of one type ("object:state-changed:focused",
// "object:text-changed"...), or of several in the order they came, as a screen reader hears
// them. Events arrive while the Qt event loop runs (it dispatches GLib's sources).
class EventWatch {
public:
    struct Event {
        QString type; // "object:state-changed:showing"...
        qint64 pid = 0;
        Element source;
        int detail1 = 0;
        int detail2 = 0;
        QString text; // the event's text, if it carries one (text-changed: the text itself)
    };

    explicit EventWatch(const QString& type) : EventWatch(QStringList{type}) {}
    explicit EventWatch(const QStringList& types);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    QList<Event> events() const;
    // Waits for an event from that process that matches; earlier events count too.
    std::optional<Event> waitFor(qint64 pid, const std::function<bool(const Event&)>& match,
                                 int timeoutMs = 5000);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The object that takes the keyboard focus next (or took it last), the way a screen reader
// finds what is not in the application's tree (Qt leaves its pop-up menus out of it).
class FocusTracker {
public:
    FocusTracker() : m_watch(QStringLiteral("object:state-changed:focused")) {}
    Element waitFor(qint64 pid, const std::function<bool(const Element&)>& match,
                    int timeoutMs = 5000)
    {
        const auto event = m_watch.waitFor(
            pid, [&](const EventWatch::Event& e) { return e.detail1 == 1 && match(e.source); },
            timeoutMs);
        return event ? event->source : Element();
    }

private:
    EventWatch m_watch;
};

// The applications on the accessibility bus now.
QList<Element> applications();
// The application with this pid on the accessibility bus, waiting for it to register.
Element application(qint64 pid, int timeoutMs = 10000);

// Waits for an object of the application with this name (and role, unless empty).
Element waitFor(qint64 pid, const QString& name, const QString& role = QString(),
                int timeoutMs = 10000);

} // namespace testsupport::atspi
