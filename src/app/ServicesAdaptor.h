// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>

class AppDelegate;

// app.quorvel.Quorvel on the session bus: other programs hand Quorvel a text to rewrite, and
// a second start of Quorvel asks the running one for its settings window.
class ServicesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quorvel.Quorvel")

public:
    ServicesAdaptor(QObject* exported, AppDelegate& delegate);

public Q_SLOTS:
    // Returns at once; the popup opens after the call has been answered.
    void humanizeSelectedText(const QString& text, const QString& userData);
    // Opens the settings window, after the call has been answered. A second start of Quorvel
    // calls it: the way to the settings on a desktop without a tray.
    void showSettings();

private:
    AppDelegate& m_delegate;
};
