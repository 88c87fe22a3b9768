// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DesktopKeybindings.h"

#include <QStringList>

namespace platform {

// GNOME's custom shortcuts (the settings daemon's media keys: a list of paths, each with a
// name, a command and a binding), read and written through GSettings. Quorvel's entry is the
// one named "Quorvel" or running `quorvel --rewrite`; it is found and updated, never added
// twice. What GNOME does with the keys itself is read from its keybinding schemas.
class GnomeKeybindings final : public DesktopKeybindings {
public:
    // executable: the program the binding runs (the running Quorvel); it is written as
    // `quorvel` when that name on PATH finds this very program, else by its full path.
    explicit GnomeKeybindings(QString executable = {});

    bool isAvailable() override;
    QString desktopName() const override { return QStringLiteral("GNOME"); }
    QString holderOf(QKeyCombination keys) override;
    std::optional<QKeyCombination> ownBinding() override;
    bool bind(QKeyCombination keys, QString* error) override;

    // The command line the binding runs, quoted for GNOME's parser.
    QString command() const;
    // The paths of the custom shortcuts, and what each one holds.
    struct Entry {
        QString path;
        QString name;
        QString command;
        QString binding;
    };
    QList<Entry> entries() const;

private:
    bool isOwn(const Entry& entry) const;
    QString m_executable;
};

} // namespace platform
