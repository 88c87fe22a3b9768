// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/BundleInfo.h"
#include "update/VersionResponse.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class StorageManager;

namespace platform {
class Alert;
class HttpTask;
class HttpTransport;
class MainQueue;
class Workspace;
} // namespace platform

// Asks the version endpoint whether a newer release exists, publishes the answer, offers the
// download in an alert when the user asked, and opens the download page. Main thread only;
// the transfer itself runs on the transport's network thread.
class UpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY changed)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)
    // The release record for views: an object with the record's fields, or null.
    Q_PROPERTY(QVariant updateInfo READ updateInfoForViews NOTIFY changed)

public:
    // How long a check counts as fresh: an automatic check is due only after this.
    static constexpr qint64 checkIntervalSeconds = 86400;
    // The version of a build that does not say which it is.
    static inline const QString fallbackVersion = QStringLiteral("1.0.0");
    static inline const QString endpointPath = QStringLiteral("/version");
    static constexpr std::chrono::milliseconds defaultCheckTimeout = std::chrono::seconds(30);
    static constexpr qsizetype defaultMaxReplyBytes = 1024 * 1024;

    struct Dependencies {
        StorageManager& storage;
        platform::HttpTransport& transport;
        platform::MainQueue& mainQueue;
        platform::Workspace& workspace;
        platform::Alert& alert;
        platform::BundleInfo bundle = platform::BundleInfo::main();
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // The longest a whole check may take, and the largest reply it reads: a server that
        // trickles bytes or sends without end ends the check as a failed one past either.
        std::chrono::milliseconds checkTimeout = defaultCheckTimeout;
        qsizetype maxReplyBytes = defaultMaxReplyBytes;
    };

    // The running program's: the shared store and the installed platform.
    static UpdateService& shared();

    explicit UpdateService(Dependencies dependencies, QObject* parent = nullptr);
    ~UpdateService() override;

    bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
    bool updateAvailable() const { return m_updateAvailable; }
    const std::optional<VersionData>& updateInfo() const { return m_updateInfo; }

    // Whether an automatic check is due now: enabled, and none recorded or the last one more
    // than a day ago.
    virtual bool shouldCheckForUpdates() const;
    // Starts a check and returns at once. Does nothing while checks are switched off. silent:
    // never show the alert.
    Q_INVOKABLE virtual void checkForUpdates(bool silent);
    // Opens the known release's download page in the browser; only http and https addresses.
    Q_INVOKABLE virtual void openDownloadURL();

    // True when remote names a later release than current: dot-separated whole numbers,
    // compared piece by piece, missing pieces counting as 0, pieces that are not numbers left
    // out.
    static bool isNewerVersion(const QString& remote, const QString& current);

    QString getCurrentVersion() const;

Q_SIGNALS:
    // After every check that reached a verdict, newer release or not.
    void updateStatusChanged();
    // Any of the published properties changed.
    void changed();

private:
    struct Reply;
    void performVersionCheck(bool silent);
    void evaluate(bool silent, const Reply& reply);
    void showNativeUpdateAlert();
    void finishCheck();
    QVariant updateInfoForViews() const;
    void setChecking(bool checking);

    Dependencies m_deps;
    bool m_isCheckingForUpdates = false;
    bool m_updateAvailable = false;
    std::optional<VersionData> m_updateInfo;
    // Transfers still running; cancelled when the service goes away.
    std::vector<std::weak_ptr<platform::HttpTask>> m_tasks;
};
