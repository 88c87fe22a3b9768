// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the AT-SPI backend's parts share: the protocol's object references and replies, the
// element handed to the layers above, and the backend's state with its bus calls.

// Only the protocol's enumerations come from libatspi's headers; glib's headers use the
// names Qt reserves as keywords, so they come first.
#include <atspi/atspi-constants.h>

#include "platform/atspi/AtspiAccessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace platform::atspi {

// An accessible as the protocol names it: the owner's bus name and an object path.
struct ObjectRef {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& arg, const ObjectRef& ref);
const QDBusArgument& operator>>(const QDBusArgument& arg, ObjectRef& ref);

inline const QString StatusService = QStringLiteral("org.a11y.Bus");
inline const QString StatusPath = QStringLiteral("/org/a11y/bus");
inline const QString StatusInterface = QStringLiteral("org.a11y.Status");
inline const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
inline const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString ApplicationInterface = QStringLiteral("org.a11y.atspi.Application");
inline const QString TextInterface = QStringLiteral("org.a11y.atspi.Text");
inline const QString EditableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
inline const QString BusConnectionName = QStringLiteral("quorvel-accessibility-bus");

// Visiting more nodes than this to find the focus means the tree is not worth walking; the
// caller falls back to the clipboard.
constexpr int MaxSearchNodes = 1000;
// ... and this many below an element that is marked focused without being where the keys go.
constexpr int MaxInnerSearchNodes = 300;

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
    bool isSame(const AccessibleElement& other) const override
    {
        const auto* el = dynamic_cast<const AtspiElement*>(&other);
        return el && el->object.service == object.service && el->object.path == object.path;
    }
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

int codeOfError(const QString& name);
quint64 stateBits(const QVariant& value);
bool hasState(quint64 bits, AtspiStateType state);
QList<ObjectRef> objectList(const QVariant& value);

// Follows org.a11y.Status IsEnabled as the bus announces its changes.
class StatusWatch : public QObject {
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

} // namespace platform::atspi

Q_DECLARE_METATYPE(platform::atspi::ObjectRef)

namespace platform {

struct AtspiAccessibility::Private {
    // What one operation of the backend may spend on calls into other programs in all: each
    // call waits at most what is left of it.
    QDeadlineTimer budget{QDeadlineTimer::Forever};

    atspi::StatusWatch watch;
    bool watching = false;
    bool busOpen = false;
    QHash<QString, qint64> pidOfBusName; // unique bus names are never reused
    QHash<QString, atspi::AppInfo> infoOfBusName;
    // The element last found focused in each process: asking it whether it still is costs
    // one call, a search a few dozen.
    QHash<qint64, std::shared_ptr<atspi::AtspiElement>> lastFocused;

    std::optional<bool> readEnabled();
    bool writeEnabled(bool enabled);
    bool busEnabled();
    bool openBus();
    QDBusConnection bus() const { return QDBusConnection(atspi::BusConnectionName); }

    atspi::Reply call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QList<QVariant>& arguments = {});
    atspi::Reply property(const atspi::ObjectRef& object, const QString& interface,
                          const QString& name);
    atspi::Reply states(const atspi::ObjectRef& object, quint64* bits);
    atspi::Reply children(const atspi::ObjectRef& object, QList<atspi::ObjectRef>* out);
    atspi::Reply interfaces(const atspi::ObjectRef& object, QStringList* out);
    int describe(atspi::AtspiElement& element);

    std::vector<atspi::ObjectRef> applicationsOf(qint64 pid, int* code);
    atspi::AppInfo appInfo(const QString& service);
    int focusedIn(const atspi::ObjectRef& app, const atspi::AppInfo& info, atspi::ObjectRef* found);
    int search(const atspi::ObjectRef& node, const atspi::AppInfo& info, int depth, int& budget,
               atspi::ObjectRef* found);
    bool offersText(const atspi::ObjectRef& node);
    bool focusedTextIn(const atspi::ObjectRef& node, const atspi::AppInfo& info, int& budget,
                       atspi::ObjectRef* found);
    int selection(const atspi::ObjectRef& object, int* start, int* end);
    atspi::Reply characterCount(const atspi::ObjectRef& object, int* count);
    atspi::Reply text(const atspi::ObjectRef& object, int start, int end, QString* out);
};

namespace atspi {

// Sets the backend's budget for the length of one operation; the outer one comes back after.
class Budget {
public:
    Budget(AtspiAccessibility::Private& d, int ms) : m_d(d), m_outer(d.budget)
    {
        d.budget = QDeadlineTimer(ms);
    }
    ~Budget() { m_d.budget = m_outer; }
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

private:
    AtspiAccessibility::Private& m_d;
    QDeadlineTimer m_outer;
};

} // namespace atspi

} // namespace platform
