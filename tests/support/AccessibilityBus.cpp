// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AccessibilityBus.h"

#include "support/Polling.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtDebug>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace testsupport {

namespace {

// ---- AT-SPI (the test's own client, independent of the product's) ----

bool atspiReady()
{
    // The library's own call timeouts stay as they are: the product may run in
    // this process and set its own.
    static const bool ready = atspi_init() >= 0;
    return ready;
}

template <typename T> struct GObjectRef {
    T* p = nullptr;
    explicit GObjectRef(T* object) : p(object) {}
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

void dropError(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

// Applications on the accessibility bus; the caller unrefs each.
std::vector<AtspiAccessible*> accessibleApplications()
{
    std::vector<AtspiAccessible*> apps;
    if (!atspiReady())
        return apps;
    GObjectRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return apps;
    // Fresh answers each time: the cache follows events only while GLib dispatches them.
    atspi_accessible_clear_cache(desktop.get());
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(desktop.get(), &error);
    dropError(error);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop.get(), i, &error);
        dropError(error);
        if (app)
            apps.push_back(app);
    }
    return apps;
}

AtspiAccessible* findFocusedText(AtspiAccessible* node, int depth, int& budget)
{
    if (!node || depth > 40 || --budget < 0)
        return nullptr;
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(node));
    if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) &&
        ATSPI_IS_TEXT(node)) {
        GArray* ifaces = atspi_accessible_get_interfaces(node);
        bool hasText = false;
        for (guint i = 0; ifaces && i < ifaces->len; ++i)
            hasText = hasText || qstrcmp(g_array_index(ifaces, gchar*, i), "Text") == 0;
        if (ifaces) {
            for (guint i = 0; i < ifaces->len; ++i)
                g_free(g_array_index(ifaces, gchar*, i));
            g_array_free(ifaces, TRUE);
        }
        if (hasText)
            return static_cast<AtspiAccessible*>(g_object_ref(node));
    }
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    dropError(error);
    for (int i = 0; i < count; ++i) {
        GObjectRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, &error));
        dropError(error);
        if (AtspiAccessible* found = findFocusedText(child.get(), depth + 1, budget))
            return found;
    }
    return nullptr;
}

// The focused text element of the application with this pid, or null; caller unrefs.
AtspiAccessible* focusedTextOf(qint64 pid)
{
    AtspiAccessible* found = nullptr;
    for (AtspiAccessible* app : accessibleApplications()) {
        GError* error = nullptr;
        const qint64 appPid = atspi_accessible_get_process_id(app, &error);
        dropError(error);
        if (!found && appPid == pid) {
            int budget = 5000;
            found = findFocusedText(app, 0, budget);
        }
        g_object_unref(app);
    }
    return found;
}

std::optional<AccessibleText> readAccessibleText(AtspiAccessible* node)
{
    AtspiText* text = ATSPI_TEXT(node);
    GError* error = nullptr;
    const int count = atspi_text_get_character_count(text, &error);
    if (error) {
        dropError(error);
        return std::nullopt;
    }
    gchar* chars = atspi_text_get_text(text, 0, count, &error);
    if (error) {
        dropError(error);
        g_free(chars);
        return std::nullopt;
    }
    AccessibleText result;
    result.text = QString::fromUtf8(chars);
    g_free(chars);
    if (atspi_text_get_n_selections(text, &error) > 0 && !error) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        if (range && !error && range->end_offset > range->start_offset) {
            result.selectionStart = range->start_offset;
            result.selectionEnd = range->end_offset;
        }
        g_free(range);
    }
    dropError(error);
    result.caret = atspi_text_get_caret_offset(text, &error);
    dropError(error);
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(node));
    result.editable = states && atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE);
    result.hasEditableText = ATSPI_IS_EDITABLE_TEXT(node);
    return result;
}

QDBusMessage a11yBusCall(const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

} // namespace

bool setAccessibleContents(qint64 pid, const QString& contents)
{
    AtspiAccessible* node = focusedTextOf(pid);
    if (!node)
        return false;
    GError* error = nullptr;
    bool ok = ATSPI_IS_EDITABLE_TEXT(node) &&
              atspi_editable_text_set_text_contents(ATSPI_EDITABLE_TEXT(node),
                                                    contents.toUtf8().constData(), &error);
    dropError(error);
    g_object_unref(node);
    return ok;
}

// ---- Accessibility bus ------------------------------------------------------------

bool setAccessibilityEnabled(bool enabled)
{
    const QDBusMessage reply =
        a11yBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                     QVariant::fromValue(QDBusVariant(enabled))});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning().noquote() << "setting IsEnabled failed:" << reply.errorMessage();
        return false;
    }
    return waitUntil([&] { return accessibilityEnabled() == enabled; }, 5000);
}

std::optional<bool> accessibilityEnabled()
{
    const QDBusMessage reply =
        a11yBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

QString accessibilityBusAddress()
{
    const QDBusMessage reply =
        a11yBusCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

std::optional<AccessibleText> focusedAccessibleText(qint64 pid, int timeoutMs)
{
    std::optional<AccessibleText> result;
    waitUntil(
        [&] {
            AtspiAccessible* node = focusedTextOf(pid);
            if (!node)
                return false;
            result = readAccessibleText(node);
            g_object_unref(node);
            return result.has_value();
        },
        timeoutMs);
    return result;
}

QString AccessibleText::selectedText() const
{
    if (selectionStart < 0)
        return {};
    // AT-SPI offsets count code points, QString indexes UTF-16 units.
    const QList<uint> codePoints = text.toUcs4();
    const qsizetype start = qMin<qsizetype>(selectionStart, codePoints.size());
    const qsizetype end = qBound<qsizetype>(start, selectionEnd, codePoints.size());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + start,
                             end - start);
}

bool isAccessibleApplication(qint64 pid)
{
    bool found = false;
    for (AtspiAccessible* app : accessibleApplications()) {
        GError* error = nullptr;
        found = found || atspi_accessible_get_process_id(app, &error) == pid;
        dropError(error);
        g_object_unref(app);
    }
    return found;
}

} // namespace testsupport
