// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AccessibleControls.h"

#include "support/Input.h"
#include "support/Polling.h"

#include <functional>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace testsupport {

namespace {

void dropError(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

QString takeString(gchar* s)
{
    const QString result = QString::fromUtf8(s ? s : "");
    g_free(s);
    return result;
}

AccessibleNode describe(AtspiAccessible* node)
{
    AccessibleNode d;
    GError* error = nullptr;
    d.role = takeString(atspi_accessible_get_role_name(node, &error));
    dropError(error);
    d.name = takeString(atspi_accessible_get_name(node, &error));
    dropError(error);
    d.description = takeString(atspi_accessible_get_description(node, &error));
    dropError(error);
    if (AtspiStateSet* states = atspi_accessible_get_state_set(node)) {
        d.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) &&
                    atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
        d.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED) ||
                    atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
        d.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        g_object_unref(states);
    }
    if (ATSPI_IS_COMPONENT(node)) {
        if (AtspiRect* r = atspi_component_get_extents(ATSPI_COMPONENT(node),
                                                       ATSPI_COORD_TYPE_SCREEN, &error)) {
            d.extents = QRect(r->x, r->y, r->width, r->height);
            g_free(r);
        }
        dropError(error);
    }
    return d;
}

// Walks the showing part of the application's tree; visit returns true to stop (and keeps
// the node it was given, which it then owns).
bool walk(AtspiAccessible* node, int depth, int& budget,
          const std::function<bool(AtspiAccessible*, const AccessibleNode&)>& visit)
{
    if (!node || depth > 40 || --budget < 0)
        return false;
    const AccessibleNode d = describe(node);
    if (depth > 0 && !d.showing)
        return false;
    if (depth > 0 && visit(node, d))
        return true;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    dropError(error);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        dropError(error);
        if (!child)
            continue;
        if (walk(child, depth + 1, budget, visit))
            return true;
        g_object_unref(child);
    }
    return false;
}

// Runs visit over the showing nodes of the application with this pid.
void forEachNode(qint64 pid,
                 const std::function<bool(AtspiAccessible*, const AccessibleNode&)>& visit)
{
    static const bool ready = atspi_init() >= 0;
    if (!ready)
        return;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    atspi_accessible_clear_cache(desktop);
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    dropError(error);
    bool done = false;
    for (int i = 0; i < apps && !done; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        dropError(error);
        if (!app)
            continue;
        if (atspi_accessible_get_process_id(app, &error) == pid) {
            atspi_accessible_clear_cache(app);
            int budget = 5000;
            done = walk(app, 0, budget, visit);
        }
        dropError(error);
        g_object_unref(app);
    }
    g_object_unref(desktop);
}

// The first showing node that matches, or null; the caller unrefs it.
AtspiAccessible* findNode(qint64 pid, const QString& role, const QString& name,
                          AccessibleNode* described = nullptr)
{
    AtspiAccessible* found = nullptr;
    forEachNode(pid, [&](AtspiAccessible* node, const AccessibleNode& d) {
        if (d.role != role || d.name != name)
            return false;
        found = node;
        if (described)
            *described = d;
        return true;
    });
    return found;
}

} // namespace

QList<AccessibleNode> accessibleNodes(qint64 pid)
{
    QList<AccessibleNode> nodes;
    forEachNode(pid, [&](AtspiAccessible*, const AccessibleNode& d) {
        nodes.append(d);
        return false;
    });
    return nodes;
}

std::optional<AccessibleNode> waitForAccessible(qint64 pid, const QString& role,
                                                const QString& name, int timeoutMs)
{
    std::optional<AccessibleNode> result;
    waitUntil(
        [&] {
            AccessibleNode d;
            AtspiAccessible* node = findNode(pid, role, name, &d);
            if (!node)
                return false;
            g_object_unref(node);
            result = d;
            return true;
        },
        timeoutMs);
    return result;
}

bool pressAccessibleButton(qint64 pid, const QString& name, int timeoutMs)
{
    return waitUntil(
        [&] {
            AccessibleNode d;
            AtspiAccessible* node = findNode(pid, QStringLiteral("push button"), name, &d);
            if (!node)
                return false;
            bool pressed = false;
            if (d.enabled && ATSPI_IS_ACTION(node)) {
                // Toolkits list more than one action ("SetFocus" too): the press by its name.
                AtspiAction* actions = ATSPI_ACTION(node);
                GError* error = nullptr;
                const int count = atspi_action_get_n_actions(actions, &error);
                dropError(error);
                int press = -1;
                for (int i = 0; i < count && press < 0; ++i) {
                    const QString action =
                        takeString(atspi_action_get_action_name(actions, i, &error));
                    dropError(error);
                    if (action.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0 ||
                        action.compare(QLatin1String("click"), Qt::CaseInsensitive) == 0)
                        press = i;
                }
                if (press >= 0)
                    pressed = atspi_action_do_action(actions, press, &error);
                dropError(error);
            }
            g_object_unref(node);
            return pressed;
        },
        timeoutMs);
}

bool clickAccessibleButton(qint64 pid, const QString& name, int timeoutMs)
{
    const auto button = waitForAccessible(pid, QStringLiteral("push button"), name, timeoutMs);
    return button && !button->extents.isEmpty() &&
           clickAt(button->extents.center().x(), button->extents.center().y());
}

bool focusAccessible(qint64 pid, const QString& role, const QString& name, int timeoutMs)
{
    return waitUntil(
        [&] {
            AtspiAccessible* node = findNode(pid, role, name);
            if (!node)
                return false;
            bool focused = false;
            if (ATSPI_IS_COMPONENT(node)) {
                GError* error = nullptr;
                focused = atspi_component_grab_focus(ATSPI_COMPONENT(node), &error);
                dropError(error);
            }
            g_object_unref(node);
            return focused;
        },
        timeoutMs);
}

} // namespace testsupport
