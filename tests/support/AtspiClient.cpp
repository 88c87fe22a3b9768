// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AtspiClient.h"

#include <QDeadlineTimer>
#include <QTest>

#include <deque>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace testsupport::atspi {

namespace {

bool ready()
{
    static const bool initialised = atspi_init() >= 0;
    return initialised;
}

// Frees a GError and says whether there was one.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

QString takeString(gchar* s)
{
    const QString result = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return result;
}

} // namespace

Element::Element(const Element& other)
    : m_node(other.m_node ? static_cast<_AtspiAccessible*>(g_object_ref(other.m_node)) : nullptr)
{}

Element& Element::operator=(const Element& other)
{
    if (this != &other) {
        if (other.m_node)
            g_object_ref(other.m_node);
        if (m_node)
            g_object_unref(m_node);
        m_node = other.m_node;
    }
    return *this;
}

Element::~Element()
{
    if (m_node)
        g_object_unref(m_node);
}

void Element::refresh() const
{
    if (m_node)
        atspi_accessible_clear_cache(m_node);
}

QString Element::name() const
{
    if (!m_node)
        return {};
    GError* error = nullptr;
    const QString name = takeString(atspi_accessible_get_name(m_node, &error));
    failed(error);
    return name;
}

QString Element::description() const
{
    if (!m_node)
        return {};
    GError* error = nullptr;
    const QString description = takeString(atspi_accessible_get_description(m_node, &error));
    failed(error);
    return description;
}

qint64 Element::processId() const
{
    if (!m_node)
        return 0;
    GError* error = nullptr;
    const qint64 pid = atspi_accessible_get_process_id(m_node, &error);
    return failed(error) ? 0 : pid;
}

QString Element::role() const
{
    if (!m_node)
        return {};
    GError* error = nullptr;
    const QString role = takeString(atspi_accessible_get_role_name(m_node, &error));
    failed(error);
    return role;
}

Element::States Element::states() const
{
    States result;
    AtspiStateSet* set = m_node ? atspi_accessible_get_state_set(m_node) : nullptr;
    if (!set)
        return result;
    result.showing = atspi_state_set_contains(set, ATSPI_STATE_SHOWING);
    result.visible = atspi_state_set_contains(set, ATSPI_STATE_VISIBLE);
    result.enabled = atspi_state_set_contains(set, ATSPI_STATE_ENABLED);
    result.sensitive = atspi_state_set_contains(set, ATSPI_STATE_SENSITIVE);
    result.checked = atspi_state_set_contains(set, ATSPI_STATE_CHECKED);
    result.focused = atspi_state_set_contains(set, ATSPI_STATE_FOCUSED);
    g_object_unref(set);
    return result;
}

QList<Element> Element::children() const
{
    QList<Element> list;
    if (!m_node)
        return list;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(m_node, &error);
    if (failed(error))
        return list;
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(m_node, i, &error);
        failed(error);
        if (child)
            list.append(Element(child));
    }
    return list;
}

Element Element::parent() const
{
    if (!m_node)
        return {};
    GError* error = nullptr;
    AtspiAccessible* p = atspi_accessible_get_parent(m_node, &error);
    failed(error);
    return Element(p);
}

std::optional<QRect> Element::screenExtents() const
{
    if (!m_node || !ATSPI_IS_COMPONENT(m_node))
        return std::nullopt;
    GError* error = nullptr;
    AtspiRect* r =
        atspi_component_get_extents(ATSPI_COMPONENT(m_node), ATSPI_COORD_TYPE_SCREEN, &error);
    if (failed(error) || !r) {
        g_free(r);
        return std::nullopt;
    }
    const QRect rect(r->x, r->y, r->width, r->height);
    g_free(r);
    return rect;
}

QString Element::text() const
{
    if (!m_node || !ATSPI_IS_TEXT(m_node))
        return {};
    GError* error = nullptr;
    AtspiText* t = ATSPI_TEXT(m_node);
    const int count = atspi_text_get_character_count(t, &error);
    if (failed(error))
        return {};
    const QString text = takeString(atspi_text_get_text(t, 0, count, &error));
    failed(error);
    return text;
}

bool Element::doAction(const QString& name) const
{
    return doAnyAction(name.isEmpty() ? QStringList() : QStringList{name});
}

bool Element::doAnyAction(const QStringList& names) const
{
    if (!m_node || !ATSPI_IS_ACTION(m_node))
        return false;
    AtspiAction* action = ATSPI_ACTION(m_node);
    GError* error = nullptr;
    const int count = atspi_action_get_n_actions(action, &error);
    if (failed(error))
        return false;
    for (int i = 0; i < count; ++i) {
        const QString actionName = takeString(atspi_action_get_action_name(action, i, &error));
        failed(error);
        if (names.isEmpty() || names.contains(actionName, Qt::CaseInsensitive)) {
            const bool done = atspi_action_do_action(action, i, &error);
            return !failed(error) && done;
        }
    }
    return false;
}

bool Element::grabFocus() const
{
    if (!m_node)
        return false;
    if (ATSPI_IS_COMPONENT(m_node)) {
        GError* error = nullptr;
        const bool grabbed = atspi_component_grab_focus(ATSPI_COMPONENT(m_node), &error);
        if (!failed(error) && grabbed)
            return true;
    }
    return doAction(QStringLiteral("SetFocus"));
}

Element Element::find(const QString& name, const QString& role, int budget) const
{
    std::deque<Element> queue{*this};
    while (!queue.empty() && budget-- > 0) {
        Element node = queue.front();
        queue.pop_front();
        if (node.name() == name && (role.isEmpty() || node.role() == role))
            return node;
        for (const Element& child : node.children())
            queue.push_back(child);
    }
    return {};
}

QList<Element> Element::findAll(const QString& role, int budget) const
{
    QList<Element> found;
    std::deque<Element> queue{*this};
    while (!queue.empty() && budget-- > 0) {
        Element node = queue.front();
        queue.pop_front();
        if (node.role() == role)
            found.append(node);
        for (const Element& child : node.children())
            queue.push_back(child);
    }
    return found;
}

struct EventWatch::Impl {
    QList<QByteArray> types;
    AtspiEventListener* listener = nullptr;
    QList<Event> events; // oldest first

    static void onEvent(AtspiEvent* event, void* data)
    {
        auto* self = static_cast<Impl*>(data);
        if (event->source) {
            Event e;
            e.type = QString::fromUtf8(event->type);
            e.source = Element(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
            e.pid = e.source.processId();
            e.detail1 = event->detail1;
            e.detail2 = event->detail2;
            if (G_VALUE_HOLDS_STRING(&event->any_data))
                e.text = QString::fromUtf8(g_value_get_string(&event->any_data));
            self->events.append(e);
        }
        g_boxed_free(atspi_event_get_type(), event);
    }
};

EventWatch::EventWatch(const QStringList& types) : d(std::make_unique<Impl>())
{
    for (const QString& type : types)
        d->types.append(type.toUtf8());
    if (!ready())
        return;
    d->listener = atspi_event_listener_new(&Impl::onEvent, d.get(), nullptr);
    for (const QByteArray& type : std::as_const(d->types)) {
        GError* error = nullptr;
        atspi_event_listener_register(d->listener, type.constData(), &error);
        failed(error);
    }
}

EventWatch::~EventWatch()
{
    if (!d->listener)
        return;
    for (const QByteArray& type : std::as_const(d->types)) {
        GError* error = nullptr;
        atspi_event_listener_deregister(d->listener, type.constData(), &error);
        failed(error);
    }
    g_object_unref(d->listener);
}

QList<EventWatch::Event> EventWatch::events() const
{
    return d->events;
}

std::optional<EventWatch::Event>
EventWatch::waitFor(qint64 pid, const std::function<bool(const Event&)>& match, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (auto it = d->events.crbegin(); it != d->events.crend(); ++it)
            if (it->pid == pid && match(*it))
                return *it;
        if (deadline.hasExpired())
            return std::nullopt;
        QTest::qWait(25);
    }
}

QList<Element> applications()
{
    if (!ready())
        return {};
    const Element desktop(atspi_get_desktop(0));
    if (!desktop)
        return {};
    desktop.refresh();
    return desktop.children();
}

Element application(qint64 pid, int timeoutMs)
{
    if (!ready())
        return {};
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const Element& app : applications()) {
            if (app.processId() == pid)
                return app;
        }
        if (deadline.hasExpired())
            return {};
        QTest::qWait(50);
    }
}

Element waitFor(qint64 pid, const QString& name, const QString& role, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (const Element app = application(pid, int(qMax<qint64>(1, deadline.remainingTime()))))
            if (Element found = app.find(name, role))
                return found;
        if (deadline.hasExpired())
            return {};
        QTest::qWait(50);
    }
}

} // namespace testsupport::atspi
