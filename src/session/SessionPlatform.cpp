// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/SessionPlatform.h"

#include "platform/Accessibility.h"
#include "platform/KeySynth.h"
#include "platform/KeyboardTap.h"
#include "platform/Pasteboard.h"
#include "platform/TaskbarEntries.h"
#include "platform/Workspace.h"
#include "platform/wayland/KGlobalAccelShortcut.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/PortalGlobalShortcut.h"
#include "platform/wayland/PortalKeySynth.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySynth.h"
#include "platform/wayland/WaylandPasteboard.h"
#include "platform/wayland/WaylandWorkspace.h"
#include "session/LinuxPlatform.h"
#include "session/ServiceShortcutTap.h"
#include "util/Log.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>

namespace platform {

namespace {

using wayland::Connection;

class NoTaskbarEntries final : public TaskbarEntries {
public:
    void setListed(QWindow&, bool) override {}
};

// Where no input protocol or portal is there, or the clipboard cannot be read back. The
// reason is the choice's English notice (the log's), told to the user in their language.
class NoKeySynth final : public KeySynth {
public:
    explicit NoKeySynth(QString reason) : m_reason(std::move(reason)) {}
    bool postControlChord(int) override { return false; }
    QString unavailableReason() const override
    {
        return QCoreApplication::translate("BackendChoice", m_reason.toUtf8().constData());
    }

private:
    const QString m_reason;
};

// No synthetic key goes to a terminal (Ctrl+C would interrupt what runs there) nor to a
// window Quorvel cannot name: on Wayland the keys go wherever the focus is, and a window
// the compositor and the accessibility bus do not know may be a terminal. A terminal is told
// as the reading and writing of text tell it, by the focused element first: the document of
// an editor with a terminal pane takes its paste, that pane gets nothing.
class GuardedKeySynth final : public KeySynth {
public:
    GuardedKeySynth(KeySynth& keys, Workspace& workspace, Accessibility& accessibility)
        : m_keys(keys), m_workspace(workspace), m_accessibility(accessibility)
    {}
    bool postControlChord(int keyCode) override
    {
        const auto app = m_workspace.frontmostApplication();
        if (!app) {
            util::logLine(QStringLiteral("❌ [KeySynth] No frontmost window known; no key sent"));
            return false;
        }
        if (focusedElementOf(m_accessibility, *app).isTerminal) {
            util::logLine(QStringLiteral("❌ [KeySynth] The focus is in a terminal; no key sent"));
            return false;
        }
        return m_keys.postControlChord(keyCode);
    }
    QString unavailableReason() const override { return m_keys.unavailableReason(); }

private:
    KeySynth& m_keys;
    Workspace& m_workspace;
    Accessibility& m_accessibility;
};

// The clipboard where the compositor offers no data-control protocol (mutter): Qt's own,
// which the compositor serves only while one of Quorvel's windows has the focus. Enough
// for the popup's Copy; the copy and paste roads are off there.
class FocusedPasteboard final : public Pasteboard {
public:
    FocusedPasteboard()
    {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &m_context,
                         [this] { ++m_count; });
    }
    std::optional<QString> text(int) override
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText() ? std::optional<QString>(data->text()) : std::nullopt;
    }
    void clear() override { QGuiApplication::clipboard()->clear(); }
    void setText(const QString& text, bool transient) override
    {
        auto* data = new QMimeData;
        data->setText(text);
        if (transient)
            data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
        QGuiApplication::clipboard()->setMimeData(data);
    }
    qint64 changeCount() override { return m_count; }
    PasteboardSnapshot snapshot() override
    {
        PasteboardSnapshot snapshot;
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
            for (const QString& format : data->formats())
                snapshot.formats.append({format, data->data(format)});
        }
        return snapshot;
    }
    void restore(const PasteboardSnapshot& snapshot) override
    {
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : snapshot.formats)
            data->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    // Qt does not say who owns the clipboard; with the copy road off nothing asks.
    QList<qint64> ownersSince(qint64) override { return {}; }
    std::optional<QString> primaryText(int) override { return std::nullopt; }
    qint64 primaryOwnerPid() override { return 0; }

private:
    QObject m_context;
    qint64 m_count = 0;
};

bool onSessionBus(const char* name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(QLatin1String(name));
}

const char* keysName(BackendChoice::Keys keys)
{
    switch (keys) {
    case BackendChoice::Keys::XTest:
        return "XTest";
    case BackendChoice::Keys::VirtualKeyboard:
        return "virtual keyboard";
    case BackendChoice::Keys::FakeInput:
        return "KWin fake input";
    case BackendChoice::Keys::RemoteDesktopPortal:
        return "RemoteDesktop portal";
    case BackendChoice::Keys::None:
        return "none";
    }
    return "";
}

} // namespace

struct SessionPlatform::Backends {
    LinuxPlatform x11AndCommon; // in a Wayland session only its non-X11 backends are used
    std::shared_ptr<Connection> connection;
    std::unique_ptr<wayland::Portal> portal;
    std::unique_ptr<wayland::WaylandWorkspace> workspace;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<KeySynth> keys;
    std::unique_ptr<GuardedKeySynth> guardedKeys;
    std::unique_ptr<ServiceShortcutTap> shortcut;
    std::unique_ptr<TaskbarEntries> taskbar;
};

SessionFacts SessionPlatform::probe(Connection* compositor)
{
    SessionFacts facts;
    facts.x11Display = !qEnvironmentVariableIsEmpty("DISPLAY");
    facts.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    facts.waylandCompositor = compositor != nullptr;
    if (!compositor)
        return facts;
    for (const wayland::Global& g : compositor->globals())
        facts.waylandGlobals.append(g.interface);
    facts.swayIpc = !qEnvironmentVariableIsEmpty("SWAYSOCK");
    facts.kwin = onSessionBus("org.kde.KWin");
    facts.kglobalaccel = onSessionBus(wayland::KGlobalAccelShortcut::service);
    wayland::Portal portal;
    facts.globalShortcutsPortal =
        portal.interfaceVersion(QLatin1String(wayland::PortalGlobalShortcut::interface));
    facts.remoteDesktopPortal =
        portal.interfaceVersion(QLatin1String(wayland::PortalKeySynth::interface));
    return facts;
}

SessionPlatform::SessionPlatform() : d(std::make_unique<Backends>())
{
    m_platform = d->x11AndCommon.platform();
    d->connection = Connection::shared();
    m_choice = chooseBackends(probe(d->connection.get()));
    if (m_choice.session == BackendChoice::Session::X11)
        return;

    d->portal = std::make_unique<wayland::Portal>();
    d->workspace = std::make_unique<wayland::WaylandWorkspace>();
    m_platform.workspace = d->workspace.get();
    // xdg-shell has no task bar hint: the desktop decides from the window's kind.
    d->taskbar = std::make_unique<NoTaskbarEntries>();
    m_platform.taskbar = d->taskbar.get();

    if (m_choice.clipboard == BackendChoice::Clipboard::FocusedOnly) {
        d->pasteboard = std::make_unique<FocusedPasteboard>();
    } else {
        auto* workspace = d->workspace.get();
        d->pasteboard = std::make_unique<wayland::WaylandPasteboard>(d->connection, [workspace] {
            const auto app = workspace->frontmostApplication();
            return app ? app->pid : 0;
        });
    }
    m_platform.pasteboard = d->pasteboard.get();

    switch (m_choice.keys) {
    case BackendChoice::Keys::VirtualKeyboard:
    case BackendChoice::Keys::FakeInput:
        d->keys = std::make_unique<wayland::WaylandKeySynth>(d->connection);
        break;
    case BackendChoice::Keys::RemoteDesktopPortal: {
        // The consent is remembered by the portal under this token.
        QSettings settings;
        const QString token =
            settings.value(QStringLiteral("wayland/remote_desktop_token")).toString();
        auto keys =
            std::make_unique<wayland::PortalKeySynth>(*d->portal, token, [](const QString& fresh) {
                QSettings().setValue(QStringLiteral("wayland/remote_desktop_token"), fresh);
            });
        keys->start([](bool ok) {
            if (!ok)
                util::logLine(QStringLiteral("❌ [KeySynth] The RemoteDesktop portal gave no "
                                             "keyboard; the copy and paste roads are off"));
        });
        d->keys = std::move(keys);
        break;
    }
    case BackendChoice::Keys::XTest:
    case BackendChoice::Keys::None:
        d->keys = std::make_unique<NoKeySynth>(m_choice.roadsOffNotice);
        break;
    }
    d->guardedKeys =
        std::make_unique<GuardedKeySynth>(*d->keys, *d->workspace, *m_platform.accessibility);
    m_platform.keySynth = d->guardedKeys.get();

    d->shortcut = std::make_unique<ServiceShortcutTap>(
        QList<BackendChoice::Shortcut>{m_choice.shortcut} + m_choice.shortcutFallbacks, *d->portal,
        m_choice.commandDesktop);
    m_platform.keyboardTap = d->shortcut.get();

    util::logLine(QStringLiteral("🪟 [Platform] Wayland session; synthetic keys: ") +
                  QLatin1String(keysName(m_choice.keys)));
    if (!m_choice.roadsOffNotice.isEmpty())
        util::logLine(QStringLiteral("⚠️ [Platform] ") + m_choice.roadsOffNotice);
}

SessionPlatform::~SessionPlatform() = default;

} // namespace platform
