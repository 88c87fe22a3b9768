// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// glib's headers use the names Qt reserves as keywords: they come first.
#undef signals
#include <atspi/atspi.h>

#include "platform/linux/AtspiAccessibility.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace platform {

namespace {

const QString StatusService = QStringLiteral("org.a11y.Bus");
const QString StatusPath = QStringLiteral("/org/a11y/bus");
const QString StatusInterface = QStringLiteral("org.a11y.Status");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Visiting more nodes than this to find the focus means the tree is not worth walking; the
// caller falls back to the clipboard.
constexpr int MaxSearchNodes = 1000;

// Owns one reference to a GObject.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : m_p(adopted) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ref()
    {
        if (m_p)
            g_object_unref(m_p);
    }
    static Ref share(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

enum class Toolkit { Gtk, Qt, Other };

struct AppInfo {
    Toolkit toolkit = Toolkit::Other;
    // GTK 4.8 sets SHOWING on its windows only, never on the widgets inside them.
    bool reportsShowing = true;
};

AppInfo appInfoOf(AtspiAccessible* object)
{
    AppInfo info;
    GError* error = nullptr;
    gchar* name = atspi_accessible_get_toolkit_name(object, &error);
    g_clear_error(&error);
    gchar* version = atspi_accessible_get_toolkit_version(object, &error);
    g_clear_error(&error);
    const QString toolkit = QString::fromUtf8(name ? name : "").toLower();
    if (toolkit == QLatin1String("gtk")) {
        info.toolkit = Toolkit::Gtk;
        info.reportsShowing = !QString::fromUtf8(version ? version : "").startsWith(QLatin1String("4."));
    } else if (toolkit == QLatin1String("qt")) {
        info.toolkit = Toolkit::Qt;
    }
    g_free(name);
    g_free(version);
    return info;
}

// libatspi keeps only the D-Bus error's message; its name is part of it or not at all.
int codeOf(GError* error)
{
    const QString message = QString::fromUtf8(error->message ? error->message : "");
    g_error_free(error);
    static const char* const timedOut[] = {"NoReply", "Did not receive a reply", "Timeout", "timed out"};
    for (const char* needle : timedOut)
        if (message.contains(QLatin1String(needle), Qt::CaseInsensitive))
            return ax::CannotComplete;
    static const char* const gone[] = {"ServiceUnknown", "UnknownObject", "was not provided by any",
                                       "does not exist", "Disconnected", "not connected"};
    for (const char* needle : gone)
        if (message.contains(QLatin1String(needle), Qt::CaseInsensitive))
            return ax::InvalidElement;
    return ax::Failure;
}

// The element handed to the layers above: the accessible and what its toolkit expects.
struct AtspiElement final : AccessibleElement {
    AtspiElement(Ref<AtspiAccessible> o, AppInfo i) : object(std::move(o)), app(i) {}
    Ref<AtspiAccessible> object;
    AppInfo app;
};

// libatspi reports a failed state query as a DEFUNCT set, whether the program has gone or
// did not answer in time; how long the call took tells the two apart.
struct States {
    Ref<AtspiStateSet> set;
    bool timedOut = false;
    bool has(AtspiStateType state) const { return set && atspi_state_set_contains(set.get(), state); }
    bool defunct() const { return !set || has(ATSPI_STATE_DEFUNCT); }
};

States statesOf(AtspiAccessible* object)
{
    QElapsedTimer clock;
    clock.start();
    States states;
    states.set = Ref<AtspiStateSet>(atspi_accessible_get_state_set(object));
    states.timedOut = states.defunct() && clock.elapsed() >= AtspiAccessibility::CallTimeoutMs * 9 / 10;
    return states;
}

int failureOf(const States& states) { return states.timedOut ? ax::CannotComplete : ax::InvalidElement; }

QString busNameOf(AtspiAccessible* object)
{
    const AtspiApplication* app = object ? object->parent.app : nullptr;
    return app && app->bus_name ? QString::fromUtf8(app->bus_name) : QString();
}

} // namespace

// Follows org.a11y.Status IsEnabled as the bus announces its changes.
class AtspiStatusWatch : public QObject {
    Q_OBJECT

public:
    std::optional<bool> enabled;

public Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == StatusInterface && changed.contains(QStringLiteral("IsEnabled")))
            enabled = changed.value(QStringLiteral("IsEnabled")).toBool();
    }
};

struct AtspiAccessibility::Private {
    AtspiStatusWatch watch;
    bool watching = false;
    bool atspiStarted = false;
    AtspiEventListener* focusListener = nullptr;
    QHash<QString, qint64> pidOfBusName;            // unique bus names are never reused
    QHash<QString, AtspiAccessible*> lastFocused;   // per application bus name, one reference each

    ~Private()
    {
        if (focusListener) {
            atspi_event_listener_deregister(focusListener, "object:state-changed:focused", nullptr);
            g_object_unref(focusListener);
        }
        for (AtspiAccessible* object : std::as_const(lastFocused))
            g_object_unref(object);
    }

    std::optional<bool> readEnabled();
    bool writeEnabled(bool enabled);
    bool busEnabled();
    bool startAtspi();
    std::vector<Ref<AtspiAccessible>> applicationsOf(qint64 pid);
    int focusedIn(AtspiAccessible* app, const AppInfo& info, Ref<AtspiAccessible>* found);
    int search(AtspiAccessible* node, const AppInfo& info, int depth, int& budget, Ref<AtspiAccessible>* found);

    static void onFocusEvent(AtspiEvent* event, void* self);
};

std::optional<bool> AtspiAccessibility::Private::readEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    if (!watching) {
        watching = bus.connect(StatusService, StatusPath, PropertiesInterface, QStringLiteral("PropertiesChanged"),
                               &watch, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    QDBusMessage get = QDBusMessage::createMethodCall(StatusService, StatusPath, PropertiesInterface,
                                                      QStringLiteral("Get"));
    get << StatusInterface << QStringLiteral("IsEnabled");
    const QDBusMessage reply = bus.call(get, QDBus::Block, StatusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const bool enabled = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    watch.enabled = enabled;
    return enabled;
}

bool AtspiAccessibility::Private::writeEnabled(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(StatusService, StatusPath, PropertiesInterface,
                                                      QStringLiteral("Set"));
    set << StatusInterface << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(set, QDBus::Block, StatusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool AtspiAccessibility::Private::busEnabled()
{
    if (watching && watch.enabled)
        return *watch.enabled;
    return readEnabled().value_or(false);
}

bool AtspiAccessibility::Private::startAtspi()
{
    if (atspiStarted)
        return true;
    // Only once the accessibility bus has answered over the session bus: without one,
    // libatspi has nothing to connect to.
    const int status = atspi_init();
    if (status != 0 && status != 1)
        return false;
    atspiStarted = true;
    // No grace period for programs that have just started: a hung one costs the timeout.
    atspi_set_timeout(CallTimeoutMs, -1);
    // States are asked afresh each time. libatspi would keep them up to date only from the
    // events someone listens to, and a stale FOCUSED or EDITABLE is a wrong answer.
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (desktop)
        atspi_accessible_set_cache_mask(desktop.get(), AtspiCache(ATSPI_CACHE_DEFAULT & ~ATSPI_CACHE_STATES));
    // Programs report focus changes to listeners only; the last one per application is the
    // quickest answer to "what is focused", checked before use.
    focusListener = atspi_event_listener_new(&Private::onFocusEvent, this, nullptr);
    GError* error = nullptr;
    if (!atspi_event_listener_register(focusListener, "object:state-changed:focused", &error)) {
        g_clear_error(&error);
        g_object_unref(focusListener);
        focusListener = nullptr;
    }
    return true;
}

void AtspiAccessibility::Private::onFocusEvent(AtspiEvent* event, void* data)
{
    auto* self = static_cast<Private*>(data);
    const QString bus = busNameOf(event->source);
    if (!bus.isEmpty()) {
        AtspiAccessible* previous = self->lastFocused.value(bus, nullptr);
        if (event->detail1) {
            if (previous != event->source) {
                if (previous)
                    g_object_unref(previous);
                self->lastFocused.insert(bus, static_cast<AtspiAccessible*>(g_object_ref(event->source)));
            }
        } else if (previous == event->source) {
            g_object_unref(previous);
            self->lastFocused.remove(bus);
        }
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

std::vector<Ref<AtspiAccessible>> AtspiAccessibility::Private::applicationsOf(qint64 pid)
{
    std::vector<Ref<AtspiAccessible>> found;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return found;
    // The desktop's children are the registered applications, kept current by the registry's
    // events; only their process ids cost a call, once per application.
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_clear_error(&error);
        return found;
    }
    QHash<QString, qint64> seen;
    for (int i = 0; i < count; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (error || !app) {
            g_clear_error(&error);
            continue;
        }
        const QString bus = busNameOf(app.get());
        auto known = pidOfBusName.constFind(bus);
        qint64 appPid = 0;
        if (known != pidOfBusName.cend() && !bus.isEmpty()) {
            appPid = *known;
        } else {
            appPid = atspi_accessible_get_process_id(app.get(), &error);
            if (error) {
                g_clear_error(&error);
                continue;
            }
        }
        seen.insert(bus, appPid);
        if (appPid == pid)
            found.push_back(std::move(app));
    }
    // Applications that have left the desktop take their entries with them.
    pidOfBusName = seen;
    for (auto it = lastFocused.begin(); it != lastFocused.end();) {
        if (seen.contains(it.key())) {
            ++it;
        } else {
            g_object_unref(it.value());
            it = lastFocused.erase(it);
        }
    }
    return found;
}

int AtspiAccessibility::Private::search(AtspiAccessible* node, const AppInfo& info, int depth, int& budget,
                                        Ref<AtspiAccessible>* found)
{
    if (--budget < 0)
        return ax::NoValue;
    const States states = statesOf(node);
    if (states.defunct())
        return states.timedOut ? ax::CannotComplete : ax::NoValue;
    // The window itself may carry FOCUSED in some toolkits; what is wanted lies inside it.
    if (depth > 0 && states.has(ATSPI_STATE_FOCUSED)) {
        *found = Ref<AtspiAccessible>::share(node);
        return ax::Success;
    }
    if (info.reportsShowing && !states.has(ATSPI_STATE_SHOWING))
        return ax::NoValue;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    if (error)
        return codeOf(error) == ax::CannotComplete ? ax::CannotComplete : ax::NoValue;
    for (int i = 0; i < count && budget > 0; ++i) {
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, &error));
        if (error) {
            if (codeOf(error) == ax::CannotComplete)
                return ax::CannotComplete;
            error = nullptr;
            continue;
        }
        if (!child)
            continue;
        const int code = search(child.get(), info, depth + 1, budget, found);
        if (code == ax::Success || code == ax::CannotComplete)
            return code;
    }
    return ax::NoValue;
}

int AtspiAccessibility::Private::focusedIn(AtspiAccessible* app, const AppInfo& info, Ref<AtspiAccessible>* found)
{
    if (AtspiAccessible* last = lastFocused.value(busNameOf(app), nullptr)) {
        const States states = statesOf(last);
        if (states.timedOut)
            return ax::CannotComplete;
        if (!states.defunct() && states.has(ATSPI_STATE_FOCUSED)) {
            *found = Ref<AtspiAccessible>::share(last);
            return ax::Success;
        }
    }

    // Only this application's windows, the active ones first.
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(app, &error);
    if (error)
        return codeOf(error);
    std::vector<Ref<AtspiAccessible>> active;
    std::vector<Ref<AtspiAccessible>> others;
    for (int i = 0; i < count; ++i) {
        Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app, i, &error));
        if (error) {
            const int code = codeOf(error);
            if (code == ax::CannotComplete)
                return code;
            error = nullptr;
            continue;
        }
        if (!window)
            continue;
        const States states = statesOf(window.get());
        if (states.timedOut)
            return ax::CannotComplete;
        if (states.defunct() || !states.has(ATSPI_STATE_SHOWING))
            continue;
        (states.has(ATSPI_STATE_ACTIVE) ? active : others).push_back(std::move(window));
    }
    int budget = MaxSearchNodes;
    for (auto* windows : {&active, &others}) {
        for (const Ref<AtspiAccessible>& window : *windows) {
            const int code = search(window.get(), info, 0, budget, found);
            if (code == ax::Success || code == ax::CannotComplete)
                return code;
        }
    }
    return ax::NoValue;
}

AtspiAccessibility::AtspiAccessibility() : d(std::make_unique<Private>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isProcessTrusted(bool prompt)
{
    const std::optional<bool> enabled = d->readEnabled();
    if (!enabled)
        return false;
    if (*enabled || !prompt)
        return *enabled;
    // What assistive technologies do to turn accessibility on for the whole session.
    if (!d->writeEnabled(true))
        return false;
    return d->readEnabled().value_or(false);
}

int AtspiAccessibility::focusedElement(qint64 pid, ElementPtr* out)
{
    if (!out)
        return ax::Failure;
    out->reset();
    if (!d->busEnabled() || !d->startAtspi())
        return ax::ApiDisabled;
    // Asking ourselves would block on our own event loop until the call timed out.
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return ax::NoValue;

    const std::vector<Ref<AtspiAccessible>> apps = d->applicationsOf(pid);
    if (apps.empty())
        return ax::NotAccessible; // the program never joined the accessibility bus
    int result = ax::NoValue;
    for (const Ref<AtspiAccessible>& app : apps) {
        const AppInfo info = appInfoOf(app.get());
        Ref<AtspiAccessible> found;
        const int code = d->focusedIn(app.get(), info, &found);
        if (code == ax::Success) {
            *out = std::make_shared<AtspiElement>(std::move(found), info);
            return ax::Success;
        }
        if (code != ax::NoValue)
            result = code;
    }
    return result;
}

int AtspiAccessibility::selectedText(const ElementPtr& element, QString* out)
{
    if (!out)
        return ax::Failure;
    out->clear();
    const auto* el = dynamic_cast<const AtspiElement*>(element.get());
    if (!el || !el->object)
        return ax::InvalidElement;
    AtspiAccessible* object = el->object.get();

    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error)
        return codeOf(error);
    if (role == ATSPI_ROLE_PASSWORD_TEXT)
        return ax::Unsupported;
    Ref<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text)
        return ax::Unsupported;

    const int selections = atspi_text_get_n_selections(text.get(), &error);
    if (error)
        return codeOf(error);
    if (selections <= 0)
        return ax::Success;
    AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error);
    if (error) {
        g_free(range);
        return codeOf(error);
    }
    const int start = range ? std::min(range->start_offset, range->end_offset) : 0;
    const int end = range ? std::max(range->start_offset, range->end_offset) : 0;
    g_free(range);
    if (start == end)
        return ax::Success;
    gchar* chars = atspi_text_get_text(text.get(), start, end, &error);
    if (error) {
        g_free(chars);
        return codeOf(error);
    }
    *out = QString::fromUtf8(chars ? chars : "");
    g_free(chars);
    return ax::Success;
}

int AtspiAccessibility::setSelectedText(const ElementPtr& element, const QString& text)
{
    const auto* el = dynamic_cast<const AtspiElement*>(element.get());
    if (!el || !el->object)
        return ax::InvalidElement;
    AtspiAccessible* object = el->object.get();

    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    Ref<AtspiText> readable(atspi_accessible_get_text_iface(object));
    if (!editable || !readable)
        return ax::Unsupported;
    // A read-only view may offer EditableText and answer every call with success.
    const States states = statesOf(object);
    if (states.defunct())
        return failureOf(states);
    if (!states.has(ATSPI_STATE_EDITABLE))
        return ax::Unsupported;

    GError* error = nullptr;
    int start = 0;
    int end = 0;
    const int selections = atspi_text_get_n_selections(readable.get(), &error);
    if (error)
        return codeOf(error);
    if (selections > 0) {
        AtspiRange* range = atspi_text_get_selection(readable.get(), 0, &error);
        if (error) {
            g_free(range);
            return codeOf(error);
        }
        start = range ? std::min(range->start_offset, range->end_offset) : 0;
        end = range ? std::max(range->start_offset, range->end_offset) : 0;
        g_free(range);
    } else {
        start = end = atspi_text_get_caret_offset(readable.get(), &error);
        if (error)
            return codeOf(error);
    }

    if (end > start) {
        const gboolean deleted = atspi_editable_text_delete_text(editable.get(), start, end, &error);
        if (error)
            return codeOf(error);
        if (!deleted)
            return ax::Failure;
    }
    if (text.isEmpty())
        return ax::Success;

    // InsertText's length is in UTF-8 bytes for ATK-based toolkits (GTK, and most others);
    // Qt's bridge cuts the string to that many UTF-16 units. Offsets count characters in
    // GTK, UTF-16 units in Qt.
    const QByteArray utf8 = text.toUtf8();
    const bool qt = el->app.toolkit == Toolkit::Qt;
    const int length = qt ? int(text.size()) : int(utf8.size());
    const int advance = qt ? int(text.size()) : int(text.toUcs4().size());
    const gboolean inserted = atspi_editable_text_insert_text(editable.get(), start, utf8.constData(), length, &error);
    if (error)
        return codeOf(error);
    if (!inserted)
        return ax::Failure;
    // The caret after the new text, as a paste leaves it; a refusal here changes nothing
    // about the text that was written.
    atspi_text_set_caret_offset(readable.get(), start + advance, &error);
    g_clear_error(&error);
    return ax::Success;
}

} // namespace platform

#include "AtspiAccessibility.moc"
