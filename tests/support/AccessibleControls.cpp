// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AccessibleControls.h"

#include "support/AtspiClient.h"
#include "support/Input.h"
#include "support/Polling.h"

#include <functional>

namespace testsupport {

namespace {

using atspi::Element;

AccessibleNode describe(const Element& node)
{
    const Element::States states = node.states();
    AccessibleNode d;
    d.role = node.role();
    d.name = node.name();
    d.description = node.description();
    d.showing = states.showing && states.visible;
    d.enabled = states.enabled || states.sensitive;
    d.focused = states.focused;
    d.extents = node.screenExtents().value_or(QRect());
    return d;
}

using Visit = std::function<bool(const Element&, const AccessibleNode&)>;

// Walks the showing part of the tree below the node; visit returns true to stop.
bool walk(const Element& node, int depth, int& budget, const Visit& visit)
{
    if (depth > 40 || --budget < 0)
        return false;
    const AccessibleNode d = describe(node);
    if (depth > 0 && !d.showing)
        return false;
    if (depth > 0 && visit(node, d))
        return true;
    for (const Element& child : node.children())
        if (walk(child, depth + 1, budget, visit))
            return true;
    return false;
}

// Runs visit over the showing nodes of the application with this pid.
void forEachNode(qint64 pid, const Visit& visit)
{
    for (const Element& app : atspi::applications()) {
        if (app.processId() != pid)
            continue;
        app.refresh();
        int budget = 5000;
        if (walk(app, 0, budget, visit))
            return;
    }
}

// The first showing node that matches, or a null one.
Element findNode(qint64 pid, const QString& role, const QString& name,
                 AccessibleNode* described = nullptr)
{
    Element found;
    forEachNode(pid, [&](const Element& node, const AccessibleNode& d) {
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
    forEachNode(pid, [&](const Element&, const AccessibleNode& d) {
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
            if (!findNode(pid, role, name, &d))
                return false;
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
            const Element button = findNode(pid, QStringLiteral("push button"), name, &d);
            // Toolkits list more than one action ("SetFocus" too): the press by its name.
            return button && d.enabled &&
                   button.doAnyAction({QStringLiteral("press"), QStringLiteral("click")});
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
            const Element node = findNode(pid, role, name);
            return node && node.grabFocus();
        },
        timeoutMs);
}

} // namespace testsupport
