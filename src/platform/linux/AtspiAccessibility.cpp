// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The AT-SPI 2 protocol spoken directly over the accessibility bus with QtDBus. libatspi is
// not used: it answers states from a cache that only events keep current, and a query it
// makes while dispatching an incoming event deadlocks libdbus (seen as a hang of the main
// thread). Plain calls with a timeout each, and errors that keep their D-Bus names, are all
// this backend needs.

// Only the protocol's enumerations come from libatspi's headers; glib's headers use the
// names Qt reserves as keywords, so they come first.
#undef signals
#include <atspi/atspi-constants.h>

#include "platform/linux/AtspiAccessibility.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace {

// An accessible as the protocol names it: the owner's bus name and an object path.
struct ObjectRef {
    QString service;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(ObjectRef)

namespace {

QDBusArgument& operator<<(QDBusArgument& arg, const ObjectRef& ref)
{
    arg.beginStructure();
    arg << ref.service << ref.path;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ObjectRef& ref)
{
    arg.beginStructure();
    arg >> ref.service >> ref.path;
    arg.endStructure();
    return arg;
}

} // namespace

namespace platform {

namespace {

const QString StatusService = QStringLiteral("org.a11y.Bus");
const QString StatusPath = QStringLiteral("/org/a11y/bus");
const QString StatusInterface = QStringLiteral("org.a11y.Status");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString ApplicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString TextInterface = QStringLiteral("org.a11y.atspi.Text");
const QString EditableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString BusConnectionName = QStringLiteral("quorvel-accessibility-bus");

// Visiting more nodes than this to find the focus means the tree is not worth walking; the
// caller falls back to the clipboard.
constexpr int MaxSearchNodes = 1000;

enum class Toolkit { Gtk, Qt, Other };

struct AppInfo {
    Toolkit toolkit = Toolkit::Other;
    // GTK 4.8 sets SHOWING on its windows only, never on the widgets inside them.
    bool reportsShowing = true;
};

// The element handed to the layers above. Its role and interfaces never change, so they are
// asked once.
struct AtspiElement final : AccessibleElement {
    AtspiElement(ObjectRef o, AppInfo i) : object(std::move(o)), app(i) {}
    ObjectRef object;
    AppInfo app;
    std::optional<uint> role;
    std::optional<QStringList> interfaces;
};

// A call's answer: its arguments, or the result code its error maps to.
struct Reply {
    int code = ax::Success;
    QList<QVariant> arguments;
    bool ok() const { return code == ax::Success; }
    QVariant first() const { return arguments.value(0); }
};

int codeOfError(const QString& name)
{
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        name == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return ax::CannotComplete;
    // GTK 4 answers for an object it no longer has with UnknownMethod on its path.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return ax::InvalidElement;
    return ax::Failure;
}

quint64 stateBits(const QVariant& value)
{
    const QList<uint> words = qdbus_cast<QList<uint>>(value);
    return words.size() >= 2 ? (quint64(words[1]) << 32) | words[0]
                             : (words.isEmpty() ? 0 : words[0]);
}

bool hasState(quint64 bits, AtspiStateType state)
{
    return bits & (quint64(1) << int(state));
}

QList<ObjectRef> objectList(const QVariant& value)
{
    return qdbus_cast<QList<ObjectRef>>(value);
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
    bool busOpen = false;
    QHash<QString, qint64> pidOfBusName; // unique bus names are never reused
    QHash<QString, AppInfo> infoOfBusName;
    // The element last found focused in each process: asking it whether it still is costs
    // one call, a search a few dozen.
    QHash<qint64, std::shared_ptr<AtspiElement>> lastFocused;

    std::optional<bool> readEnabled();
    bool writeEnabled(bool enabled);
    bool busEnabled();
    bool openBus();
    QDBusConnection bus() const { return QDBusConnection(BusConnectionName); }

    Reply call(const QString& service, const QString& path, const QString& interface,
               const QString& method, const QList<QVariant>& arguments = {});
    Reply property(const ObjectRef& object, const QString& interface, const QString& name);
    Reply states(const ObjectRef& object, quint64* bits);
    Reply children(const ObjectRef& object, QList<ObjectRef>* out);
    Reply interfaces(const ObjectRef& object, QStringList* out);
    int describe(AtspiElement& element);

    std::vector<ObjectRef> applicationsOf(qint64 pid, int* code);
    AppInfo appInfo(const QString& service);
    int focusedIn(const ObjectRef& app, const AppInfo& info, ObjectRef* found);
    int search(const ObjectRef& node, const AppInfo& info, int depth, int& budget,
               ObjectRef* found);
    int selection(const ObjectRef& object, int* start, int* end);
};

std::optional<bool> AtspiAccessibility::Private::readEnabled()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return std::nullopt;
    if (!watching) {
        watching = session.connect(StatusService, StatusPath, PropertiesInterface,
                                   QStringLiteral("PropertiesChanged"), &watch,
                                   SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    QDBusMessage get = QDBusMessage::createMethodCall(StatusService, StatusPath,
                                                      PropertiesInterface, QStringLiteral("Get"));
    get << StatusInterface << QStringLiteral("IsEnabled");
    const QDBusMessage reply = session.call(get, QDBus::Block, StatusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const bool enabled = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    watch.enabled = enabled;
    return enabled;
}

bool AtspiAccessibility::Private::writeEnabled(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(StatusService, StatusPath,
                                                      PropertiesInterface, QStringLiteral("Set"));
    set << StatusInterface << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(set, QDBus::Block, StatusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool AtspiAccessibility::Private::busEnabled()
{
    if (watching && watch.enabled)
        return *watch.enabled;
    return readEnabled().value_or(false);
}

bool AtspiAccessibility::Private::openBus()
{
    if (busOpen && bus().isConnected())
        return true;
    if (busOpen)
        QDBusConnection::disconnectFromBus(BusConnectionName);
    busOpen = false;
    const QDBusMessage get = QDBusMessage::createMethodCall(
        StatusService, StatusPath, StatusService, QStringLiteral("GetAddress"));
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, StatusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        return false;
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<QList<ObjectRef>>();
    busOpen = QDBusConnection::connectToBus(address, BusConnectionName).isConnected();
    if (!busOpen)
        QDBusConnection::disconnectFromBus(BusConnectionName);
    return busOpen;
}

Reply AtspiAccessibility::Private::call(const QString& service, const QString& path,
                                        const QString& interface, const QString& method,
                                        const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Block, not BlockWithGui: no other work of Quorvel runs while a program is asked.
    const QDBusMessage reply = bus().call(message, QDBus::Block, CallTimeoutMs);
    Reply result;
    if (reply.type() == QDBusMessage::ReplyMessage)
        result.arguments = reply.arguments();
    else
        result.code = reply.type() == QDBusMessage::ErrorMessage ? codeOfError(reply.errorName())
                                                                 : ax::Failure;
    return result;
}

Reply AtspiAccessibility::Private::property(const ObjectRef& object, const QString& interface,
                                            const QString& name)
{
    Reply reply = call(object.service, object.path.path(), PropertiesInterface,
                       QStringLiteral("Get"), {interface, name});
    if (reply.ok())
        reply.arguments = {reply.first().value<QDBusVariant>().variant()};
    return reply;
}

Reply AtspiAccessibility::Private::states(const ObjectRef& object, quint64* bits)
{
    Reply reply =
        call(object.service, object.path.path(), AccessibleInterface, QStringLiteral("GetState"));
    *bits = reply.ok() ? stateBits(reply.first()) : 0;
    return reply;
}

Reply AtspiAccessibility::Private::children(const ObjectRef& object, QList<ObjectRef>* out)
{
    Reply reply = call(object.service, object.path.path(), AccessibleInterface,
                       QStringLiteral("GetChildren"));
    *out = reply.ok() ? objectList(reply.first()) : QList<ObjectRef>();
    return reply;
}

Reply AtspiAccessibility::Private::interfaces(const ObjectRef& object, QStringList* out)
{
    Reply reply = call(object.service, object.path.path(), AccessibleInterface,
                       QStringLiteral("GetInterfaces"));
    *out = reply.ok() ? reply.first().toStringList() : QStringList();
    return reply;
}

int AtspiAccessibility::Private::describe(AtspiElement& element)
{
    if (!element.role) {
        const Reply role = call(element.object.service, element.object.path.path(),
                                AccessibleInterface, QStringLiteral("GetRole"));
        if (!role.ok())
            return role.code;
        element.role = role.first().toUInt();
    }
    if (!element.interfaces) {
        QStringList offered;
        const Reply listed = interfaces(element.object, &offered);
        if (!listed.ok())
            return listed.code;
        element.interfaces = offered;
    }
    return ax::Success;
}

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

int AtspiAccessibility::Private::selection(const ObjectRef& object, int* start, int* end)
{
    const QString path = object.path.path();
    const Reply count = call(object.service, path, TextInterface, QStringLiteral("GetNSelections"));
    if (!count.ok())
        return count.code;
    if (count.first().toInt() <= 0) {
        const Reply caret = property(object, TextInterface, QStringLiteral("CaretOffset"));
        if (!caret.ok())
            return caret.code;
        *start = *end = caret.first().toInt();
        return ax::Success;
    }
    const Reply range =
        call(object.service, path, TextInterface, QStringLiteral("GetSelection"), {0});
    if (!range.ok())
        return range.code;
    const int a = range.arguments.value(0).toInt();
    const int b = range.arguments.value(1).toInt();
    *start = std::min(a, b);
    *end = std::max(a, b);
    return ax::Success;
}

AtspiAccessibility::AtspiAccessibility() : d(std::make_unique<Private>()) {}

AtspiAccessibility::~AtspiAccessibility()
{
    if (d->busOpen)
        QDBusConnection::disconnectFromBus(BusConnectionName);
}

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
    if (!d->busEnabled() || !d->openBus())
        return ax::ApiDisabled;
    // Asking ourselves would block on our own event loop until the call timed out.
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return ax::NoValue;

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

int AtspiAccessibility::selectedText(const ElementPtr& element, QString* out)
{
    if (!out)
        return ax::Failure;
    out->clear();
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    const ObjectRef& object = el->object;

    if (const int described = d->describe(*el); described != ax::Success)
        return described;
    if (*el->role == ATSPI_ROLE_PASSWORD_TEXT || !el->interfaces->contains(TextInterface))
        return ax::Unsupported;

    const Reply count = d->call(object.service, object.path.path(), TextInterface,
                                QStringLiteral("GetNSelections"));
    if (!count.ok())
        return count.code;
    if (count.first().toInt() <= 0)
        return ax::Success;
    const Reply range = d->call(object.service, object.path.path(), TextInterface,
                                QStringLiteral("GetSelection"), {0});
    if (!range.ok())
        return range.code;
    const int start = std::min(range.arguments.value(0).toInt(), range.arguments.value(1).toInt());
    const int end = std::max(range.arguments.value(0).toInt(), range.arguments.value(1).toInt());
    if (start == end)
        return ax::Success;
    const Reply text = d->call(object.service, object.path.path(), TextInterface,
                               QStringLiteral("GetText"), {start, end});
    if (!text.ok())
        return text.code;
    *out = text.first().toString();
    return ax::Success;
}

int AtspiAccessibility::setSelectedText(const ElementPtr& element, const QString& text)
{
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    const ObjectRef& object = el->object;
    const QString path = object.path.path();

    if (const int described = d->describe(*el); described != ax::Success)
        return described;
    if (!el->interfaces->contains(TextInterface) ||
        !el->interfaces->contains(EditableTextInterface))
        return ax::Unsupported;
    // A read-only view may offer EditableText and answer every call with success.
    quint64 bits = 0;
    const Reply state = d->states(object, &bits);
    if (!state.ok())
        return state.code;
    if (hasState(bits, ATSPI_STATE_DEFUNCT))
        return ax::InvalidElement;
    if (!hasState(bits, ATSPI_STATE_EDITABLE))
        return ax::Unsupported;

    int start = 0;
    int end = 0;
    const int code = d->selection(object, &start, &end);
    if (code != ax::Success)
        return code;
    if (end > start) {
        const Reply deleted = d->call(object.service, path, EditableTextInterface,
                                      QStringLiteral("DeleteText"), {start, end});
        if (!deleted.ok())
            return deleted.code;
        if (!deleted.first().toBool())
            return ax::Failure;
    }
    if (text.isEmpty())
        return ax::Success;

    // InsertText's length is in UTF-8 bytes for ATK-based toolkits (GTK, and most others);
    // Qt's bridge cuts the string to that many UTF-16 units. Offsets count characters in
    // GTK, UTF-16 units in Qt.
    const bool qt = el->app.toolkit == Toolkit::Qt;
    const int length = qt ? int(text.size()) : int(text.toUtf8().size());
    const int advance = qt ? int(text.size()) : int(text.toUcs4().size());
    const Reply inserted = d->call(object.service, path, EditableTextInterface,
                                   QStringLiteral("InsertText"), {start, text, length});
    if (!inserted.ok())
        return inserted.code;
    if (!inserted.first().toBool())
        return ax::Failure;
    // The caret after the new text, as a paste leaves it; a refusal here changes nothing
    // about the text that was written.
    d->call(object.service, path, TextInterface, QStringLiteral("SetCaretOffset"),
            {start + advance});
    return ax::Success;
}

} // namespace platform

#include "AtspiAccessibility.moc"
