// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Checks the version endpoint for a newer release. For now it knows of no update and its
// checks do nothing; the menu and the launch sequence already read these members.
class UpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateStatusChanged)

public:
    static UpdateService& shared();
    explicit UpdateService(QObject* parent = nullptr) : QObject(parent) {}
    ~UpdateService() override = default;

    bool updateAvailable() const { return m_updateAvailable; }
    virtual bool shouldCheckForUpdates() const { return false; }
    virtual void checkForUpdates(bool silent);
    virtual void openDownloadURL();

Q_SIGNALS:
    // Posted after every check that reaches a verdict.
    void updateStatusChanged();

protected:
    bool m_updateAvailable = false;
};
