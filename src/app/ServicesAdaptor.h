// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>

class AppDelegate;

// app.quorvel.Quorvel on the session bus: other programs hand Quorvel a text to rewrite.
class ServicesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quorvel.Quorvel")

public:
    ServicesAdaptor(QObject* exported, AppDelegate& delegate);

public Q_SLOTS:
    // Returns at once; the popup opens after the call has been answered.
    void humanizeSelectedText(const QString& text, const QString& userData);
    // What the shortcut does, for `quorvel --rewrite` where the desktop binds the keys to a
    // command. Returns at once; the selection is read after the call has been answered.
    void rewriteSelection();

private:
    AppDelegate& m_delegate;
};
