// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateService.h"

#include "platform/Alert.h"
#include "platform/HttpTransport.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "settings/StorageManager.h"
#include "util/Log.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <limits>

namespace {

// The whole reply body, gathered on the network thread and handed to the main thread once
// the transfer has ended.
class BodyCollector final : public platform::HttpResponseHandler {
public:
    using Done = std::function<void(QByteArray body, std::optional<platform::HttpError> error)>;
    BodyCollector(platform::MainQueue& mainQueue, Done done)
        : m_mainQueue(mainQueue), m_done(std::move(done))
    {}
    void didReceiveResponse(std::optional<int>) override {}
    void didReceiveData(const QByteArray& chunk) override { m_body.append(chunk); }
    void didComplete(const std::optional<platform::HttpError>& error) override
    {
        m_mainQueue.async(
            [done = std::move(m_done), body = std::move(m_body), error] { done(body, error); });
    }

private:
    platform::MainQueue& m_mainQueue;
    Done m_done;
    QByteArray m_body;
};

// One piece of a version number: an optional sign, then decimal digits, fitting 64 bits.
std::optional<qint64> versionPiece(QStringView piece)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    if (i == piece.size())
        return std::nullopt;
    // Accumulated as a negative number: its range reaches one further than the positive one.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < lowest / 10 || value * 10 < lowest + digit)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

QList<qint64> versionNumbers(const QString& version)
{
    QList<qint64> numbers;
    for (QStringView piece : QStringView(version).split(u'.', Qt::SkipEmptyParts))
        if (const auto n = versionPiece(piece))
            numbers.append(*n);
    return numbers;
}

} // namespace

struct UpdateService::Reply {
    QByteArray body;
    std::optional<platform::HttpError> error;
};

UpdateService& UpdateService::shared()
{
    static UpdateService* instance = [] {
        platform::Platform& p = platform::current();
        return new UpdateService(
            Dependencies{StorageManager::shared(), *p.http, *p.mainQueue, *p.workspace, *p.alert});
    }();
    return *instance;
}

UpdateService::UpdateService(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{}

UpdateService::~UpdateService()
{
    for (const auto& weak : m_tasks)
        if (const auto task = weak.lock())
            task->cancel();
}

bool UpdateService::shouldCheckForUpdates() const
{
    const StorageManager& storage = m_deps.storage;
    if (!storage.updateCheckEnabled())
        return false;
    const auto last = storage.lastVersionCheck();
    if (!last)
        return true;
    return last->msecsTo(m_deps.now()) > checkIntervalSeconds * 1000;
}

void UpdateService::checkForUpdates(bool silent)
{
    if (!m_deps.storage.updateCheckEnabled())
        return;
    QPointer<UpdateService> self(this);
    m_deps.mainQueue.async([self] {
        if (self)
            self->setChecking(true);
    });
    m_deps.mainQueue.async([self, silent] {
        if (self)
            self->performVersionCheck(silent);
    });
}

void UpdateService::performVersionCheck(bool silent)
{
    const QUrl url(m_deps.storage.apiBase() + endpointPath, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        finishCheck();
        return;
    }
    platform::HttpRequest request;
    request.url = url;
    request.method = "GET";
    QPointer<UpdateService> self(this);
    auto collector = std::make_shared<BodyCollector>(
        m_deps.mainQueue, [self, silent](QByteArray body, std::optional<platform::HttpError> e) {
            if (self)
                self->evaluate(silent, Reply{std::move(body), std::move(e)});
        });
    std::erase_if(m_tasks, [](const auto& weak) { return weak.expired(); });
    if (auto task = m_deps.transport.start(std::move(request), std::move(collector)))
        m_tasks.push_back(task);
}

void UpdateService::evaluate(bool silent, const Reply& reply)
{
    if (reply.error) {
        util::logLine(QStringLiteral("Version check error: ") + reply.error->description);
        finishCheck();
        return;
    }
    QString decodeError;
    const auto response = VersionResponse::decode(reply.body, &decodeError);
    if (!response) {
        util::logLine(QStringLiteral("Version check error: ") + decodeError);
        finishCheck();
        return;
    }
    if (!response->success || !response->data) {
        finishCheck();
        return;
    }
    const VersionData& data = *response->data;
    const QString current = getCurrentVersion();
    util::logLine(QStringLiteral("🔍 Version check - Current: ") + current +
                  QStringLiteral(", Remote: ") + data.currentVersion);
    if (isNewerVersion(data.currentVersion, current)) {
        util::logLine(QStringLiteral("✅ Update available!"));
        m_updateAvailable = true;
        m_updateInfo = data;
        Q_EMIT changed();
        Q_EMIT updateStatusChanged();
        // The check stays running while the alert is open: its bookkeeping follows the answer.
        if (!silent)
            showNativeUpdateAlert();
    } else {
        util::logLine(QStringLiteral("✅ App is up to date"));
        m_updateAvailable = false;
        m_updateInfo.reset();
        Q_EMIT changed();
        Q_EMIT updateStatusChanged();
    }
    finishCheck();
}

void UpdateService::finishCheck()
{
    setChecking(false);
    m_deps.storage.setLastVersionCheck(m_deps.now());
}

void UpdateService::setChecking(bool checking)
{
    m_isCheckingForUpdates = checking;
    Q_EMIT changed();
}

QString UpdateService::getCurrentVersion() const
{
    const QVariantMap& info = m_deps.bundle.info;
    const QVariant version = info.value(QLatin1String(platform::BundleInfo::versionKey));
    const QString current =
        version.typeId() == QMetaType::QString ? version.toString() : fallbackVersion;
    util::logLine(QStringLiteral("📱 Bundle version from Info.plist: ") + current);
    util::logLine(QStringLiteral("📱 Full bundle info: ") + m_deps.bundle.description());
    return current;
}

bool UpdateService::isNewerVersion(const QString& remote, const QString& current)
{
    const QList<qint64> r = versionNumbers(remote);
    const QList<qint64> c = versionNumbers(current);
    for (qsizetype i = 0; i < std::max(r.size(), c.size()); ++i) {
        const qint64 a = r.value(i, 0);
        const qint64 b = c.value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}

void UpdateService::showNativeUpdateAlert()
{
    if (!m_updateInfo)
        return;
    platform::AlertRequest request;
    request.messageText = QStringLiteral("Update Available");
    request.informativeText = QStringLiteral("Version ") + m_updateInfo->currentVersion +
                              QStringLiteral(" is now available.\n\n") + m_updateInfo->releaseNotes;
    request.style = platform::AlertRequest::Style::Informational;
    request.buttons = {QStringLiteral("Download"), QStringLiteral("Later"),
                       QStringLiteral("Skip This Version")};
    request.cancelButton = 1;
    if (m_deps.alert.runModal(request) == 0)
        openDownloadURL();
}

void UpdateService::openDownloadURL()
{
    if (!m_updateInfo)
        return;
    // The address comes from a server: only a web page may be opened from it, never a local
    // file or another program's scheme.
    const QUrl url(m_updateInfo->downloadUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    m_deps.workspace.openUrl(url);
}

QVariant UpdateService::updateInfoForViews() const
{
    if (!m_updateInfo)
        return QVariant::fromValue(nullptr);
    return QVariantMap{
        {QStringLiteral("currentVersion"), m_updateInfo->currentVersion},
        {QStringLiteral("downloadUrl"), m_updateInfo->downloadUrl},
        {QStringLiteral("releaseNotes"), m_updateInfo->releaseNotes},
        {QStringLiteral("forceUpdate"), m_updateInfo->forceUpdate},
        {QStringLiteral("minimumSupportedVersion"), m_updateInfo->minimumSupportedVersion},
    };
}
