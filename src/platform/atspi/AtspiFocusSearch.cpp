// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Finding the focused element of a process: its applications on the bus, their active
// windows first, a bounded walk of each tree, and the last answer kept per process.

#include "platform/atspi/AtspiBus.h"

#include <QCoreApplication>

namespace platform {

using namespace atspi;

std::vector<ObjectRef> AtspiAccessibility::Private::applicationsOf(qint64 pid, int* code)
{
    std::vector<ObjectRef> found;
    // The registry's children are the registered applications; their process ids cost a
    // call to the bus daemon, once per application.
    const Reply listed =
        call(RegistryService, RootPath, AccessibleInterface, QStringLiteral("GetChildren"));
    if (!listed.ok()) {
        *code = listed.code == ax::CannotComplete ? ax::CannotComplete : ax::ApiDisabled;
        return found;
    }
    QHash<QString, qint64> seen;
    for (const ObjectRef& app : objectList(listed.first())) {
        if (app.service.isEmpty())
            continue;
        auto known = pidOfBusName.constFind(app.service);
        qint64 appPid = 0;
        if (known != pidOfBusName.cend()) {
            appPid = *known;
        } else {
            const Reply owner = call(QStringLiteral("org.freedesktop.DBus"),
                                     QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"),
                                     QStringLiteral("GetConnectionUnixProcessID"), {app.service});
            if (!owner.ok())
                continue;
            appPid = qint64(owner.first().toUInt());
        }
        seen.insert(app.service, appPid);
        if (appPid == pid)
            found.push_back(app);
    }
    // Applications that have left take their entries with them.
    pidOfBusName = seen;
    for (auto it = infoOfBusName.begin(); it != infoOfBusName.end();)
        it = seen.contains(it.key()) ? std::next(it) : infoOfBusName.erase(it);
    for (auto it = lastFocused.begin(); it != lastFocused.end();)
        it = seen.contains(it.value()->object.service) ? std::next(it) : lastFocused.erase(it);
    *code = ax::Success;
    return found;
}

AppInfo AtspiAccessibility::Private::appInfo(const QString& service)
{
    auto known = infoOfBusName.constFind(service);
    if (known != infoOfBusName.cend())
        return *known;
    AppInfo info;
    const ObjectRef root{service, QDBusObjectPath(RootPath)};
    const Reply name = property(root, ApplicationInterface, QStringLiteral("ToolkitName"));
    const Reply version = property(root, ApplicationInterface, QStringLiteral("Version"));
    const QString toolkit = name.first().toString().toLower();
    if (toolkit == QLatin1String("gtk")) {
        info.toolkit = Toolkit::Gtk;
        info.reportsShowing = !version.first().toString().startsWith(QLatin1String("4."));
    } else if (toolkit == QLatin1String("qt")) {
        info.toolkit = Toolkit::Qt;
    }
    if (name.ok())
        infoOfBusName.insert(service, info);
    return info;
}

int AtspiAccessibility::Private::search(const ObjectRef& node, const AppInfo& info, int depth,
                                        int& budget, ObjectRef* found)
{
    if (--budget < 0)
        return ax::NoValue;
    quint64 bits = 0;
    const Reply state = states(node, &bits);
    if (!state.ok())
        return state.code == ax::CannotComplete ? ax::CannotComplete : ax::NoValue;
    if (hasState(bits, ATSPI_STATE_DEFUNCT))
        return ax::NoValue;
    // The window itself may carry FOCUSED in some toolkits; what is wanted lies inside it.
    if (depth > 0 && hasState(bits, ATSPI_STATE_FOCUSED)) {
        *found = node;
        // Qt also marks focused every widget whose focus proxy leads to the focused one, and
        // the tab of the page it is on (Kate's whole editor area is): the element that takes
        // the keys lies further in, and it is the one with a text.
        ObjectRef inner;
        if (info.toolkit == Toolkit::Qt && !offersText(node)) {
            int innerBudget = MaxInnerSearchNodes;
            if (focusedTextIn(node, info, innerBudget, &inner))
                *found = inner;
        }
        return ax::Success;
    }
    if (depth > 0 && info.reportsShowing && !hasState(bits, ATSPI_STATE_SHOWING))
        return ax::NoValue;
    QList<ObjectRef> kids;
    const Reply listed = children(node, &kids);
    if (!listed.ok())
        return listed.code == ax::CannotComplete ? ax::CannotComplete : ax::NoValue;
    for (const ObjectRef& child : std::as_const(kids)) {
        if (budget <= 0)
            break;
        const int code = search(child, info, depth + 1, budget, found);
        if (code == ax::Success || code == ax::CannotComplete)
            return code;
    }
    return ax::NoValue;
}

bool AtspiAccessibility::Private::offersText(const ObjectRef& node)
{
    QStringList offered;
    return interfaces(node, &offered).ok() && offered.contains(TextInterface);
}

bool AtspiAccessibility::Private::focusedTextIn(const ObjectRef& node, const AppInfo& info,
                                                int& budget, ObjectRef* found)
{
    QList<ObjectRef> kids;
    if (!children(node, &kids).ok())
        return false;
    for (const ObjectRef& child : std::as_const(kids)) {
        if (--budget < 0)
            return false;
        quint64 bits = 0;
        if (!states(child, &bits).ok() || hasState(bits, ATSPI_STATE_DEFUNCT) ||
            (info.reportsShowing && !hasState(bits, ATSPI_STATE_SHOWING)))
            continue;
        if (hasState(bits, ATSPI_STATE_FOCUSED) && offersText(child)) {
            *found = child;
            return true;
        }
        if (focusedTextIn(child, info, budget, found))
            return true;
    }
    return false;
}

int AtspiAccessibility::Private::focusedIn(const ObjectRef& app, const AppInfo& info,
                                           ObjectRef* found)
{
    // Only this application's windows, the active ones first.
    QList<ObjectRef> windows;
    const Reply listed = children(app, &windows);
    if (!listed.ok())
        return listed.code;
    std::vector<ObjectRef> active;
    std::vector<ObjectRef> others;
    for (const ObjectRef& window : std::as_const(windows)) {
        quint64 bits = 0;
        const Reply state = states(window, &bits);
        if (state.code == ax::CannotComplete)
            return ax::CannotComplete;
        if (!state.ok() || hasState(bits, ATSPI_STATE_DEFUNCT) ||
            !hasState(bits, ATSPI_STATE_SHOWING))
            continue;
        (hasState(bits, ATSPI_STATE_ACTIVE) ? active : others).push_back(window);
    }
    int budget = MaxSearchNodes;
    for (const auto* list : {&active, &others}) {
        for (const ObjectRef& window : *list) {
            const int code = search(window, info, 0, budget, found);
            if (code == ax::Success || code == ax::CannotComplete)
                return code;
        }
    }
    return ax::NoValue;
}

int AtspiAccessibility::focusedElement(qint64 pid, ElementPtr* out)
{
    if (!out)
        return ax::Failure;
    out->reset();
    if (!d->busEnabled() || !d->openBus())
        return ax::ApiDisabled;
    // Asking ourselves would block on our own event loop until the call timed out.
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return ax::NoValue;
    const Budget budget(*d, FocusBudgetMs);

    if (const std::shared_ptr<AtspiElement> last = d->lastFocused.value(pid)) {
        quint64 bits = 0;
        const Reply state = d->states(last->object, &bits);
        if (state.code == ax::CannotComplete)
            return ax::CannotComplete;
        if (state.ok() && hasState(bits, ATSPI_STATE_FOCUSED) &&
            !hasState(bits, ATSPI_STATE_DEFUNCT)) {
            *out = last;
            return ax::Success;
        }
        d->lastFocused.remove(pid);
    }

    int code = ax::Success;
    const std::vector<ObjectRef> apps = d->applicationsOf(pid, &code);
    if (code != ax::Success)
        return code;
    if (apps.empty())
        return ax::NotAccessible; // the program never joined the accessibility bus, or left it
    int result = ax::NoValue;
    for (const ObjectRef& app : apps) {
        const AppInfo info = d->appInfo(app.service);
        ObjectRef found;
        const int searched = d->focusedIn(app, info, &found);
        if (searched == ax::Success) {
            auto element = std::make_shared<AtspiElement>(found, info);
            d->lastFocused.insert(pid, element);
            *out = element;
            return ax::Success;
        }
        if (searched != ax::NoValue)
            result = searched;
    }
    return result;
}

} // namespace platform
