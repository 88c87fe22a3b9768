// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class AppDelegate;

namespace platform {
class MainQueue;
}

// org.freedesktop.Application on Quorvel's object: what launchers, the desktop entry's actions
// and a second `quorvel` use to reach the running one. It matters most on desktops without a
// tray, where Quorvel has no icon to click.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // The actions of the desktop entry, by their ids there.
    static constexpr const char* settingsAction = "settings";
    static constexpr const char* quitAction = "quit";
    // What Ctrl+Alt+H does, for `quorvel --rewrite` where the desktop binds the keys to that
    // command (sway, GNOME before 48).
    static constexpr const char* rewriteAction = "rewrite";
    // What the tray menu's "Undo Replace in …" does, for `quorvel --undo`. Answered with
    // nothingToUndoError when there is nothing to undo.
    static constexpr const char* undoAction = "undo";
    static constexpr const char* nothingToUndoError = "app.quorvel.Quorvel.Error.NothingToUndo";

    ApplicationAdaptor(QObject* exported, AppDelegate& delegate, platform::MainQueue& queue);

public Q_SLOTS:
    // Quorvel started again: bring back its window.
    void Activate(const QVariantMap& platformData);
    // Quorvel opens no files; handled as Activate.
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData, const QDBusMessage& message);

private:
    AppDelegate& m_delegate;
    platform::MainQueue& m_queue;
};
