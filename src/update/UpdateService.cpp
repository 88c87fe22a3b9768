// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateService.h"

#include "platform/Alert.h"
#include "platform/HttpTransport.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "store/StorageManager.h"
#include "util/Log.h"

#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <limits>

namespace {

// The whole reply body, gathered on the network thread and handed to the main thread once
// the transfer has ended, or as soon as it grows past the limit (the transfer is then of no
// use, and its end is not waited for).
class BodyCollector final : public platform::HttpResponseHandler {
public:
    using Done = std::function<void(QByteArray body, std::optional<platform::HttpError> error)>;
    BodyCollector(platform::MainQueue& mainQueue, qsizetype limit, Done done)
        : m_mainQueue(mainQueue), m_limit(limit), m_done(std::move(done))
    {}
    void didReceiveResponse(std::optional<int>) override {}
    void didReceiveData(const QByteArray& chunk) override
    {
        if (!m_done)
            return;
        if (chunk.size() > m_limit - m_body.size()) {
            m_body.clear();
            hand(platform::HttpError{platform::HttpError::Kind::Failed,
                                     QStringLiteral("The version server's reply is larger than %1")
                                         .arg(QLocale::c().formattedDataSize(m_limit, 0))});
            return;
        }
        m_body.append(chunk);
    }
    void didComplete(const std::optional<platform::HttpError>& error) override
    {
        if (m_done)
            hand(error);
    }

private:
    void hand(std::optional<platform::HttpError> error)
    {
        m_mainQueue.async(
            [done = std::move(m_done), body = std::move(m_body), error] { done(body, error); });
        m_done = nullptr;
    }

    platform::MainQueue& m_mainQueue;
    const qsizetype m_limit;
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
        Dependencies dependencies{StorageManager::shared(), *p.http, *p.mainQueue, *p.workspace,
                                  *p.alert};
        // Tests of the installed program wait less than a user's 30 s.
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("QUORVEL_VERSION_CHECK_TIMEOUT_MS", &ok);
        if (ok && ms > 0)
            dependencies.checkTimeout = std::chrono::milliseconds(ms);
        return new UpdateService(std::move(dependencies));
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
    // Whichever comes first ends the check: the reply, the reply growing past its limit, or
    // the deadline. The transfer is stopped with it.
    struct Check {
        std::shared_ptr<platform::HttpTask> task;
        bool ended = false;
    };
    auto check = std::make_shared<Check>();
    QPointer<UpdateService> self(this);
    auto end = [self, silent, check](Reply reply) {
        if (!self || check->ended)
            return;
        check->ended = true;
        if (check->task)
            check->task->cancel(); // nothing, once the transfer has ended
        check->task.reset();
        self->evaluate(silent, reply);
    };
    auto collector = std::make_shared<BodyCollector>(
        m_deps.mainQueue, m_deps.maxReplyBytes,
        [end](QByteArray body, std::optional<platform::HttpError> error) {
            end(Reply{std::move(body), std::move(error)});
        });
    std::erase_if(m_tasks, [](const auto& weak) { return weak.expired(); });
    check->task = m_deps.transport.start(std::move(request), std::move(collector));
    if (check->task)
        m_tasks.push_back(check->task);
    const auto timeout = m_deps.checkTimeout;
    m_deps.mainQueue.after(std::chrono::duration<double>(timeout).count(), [end, timeout] {
        end(Reply{
            {},
            platform::HttpError{
                platform::HttpError::Kind::TimedOut,
                QStringLiteral("The version server did not finish its reply within %1 seconds")
                    .arg(std::chrono::duration<double>(timeout).count())}});
    });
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
    request.messageText = tr("Update Available");
    request.informativeText = tr("Version %1 is now available.").arg(m_updateInfo->currentVersion) +
                              QStringLiteral("\n\n") + m_updateInfo->releaseNotes;
    request.style = platform::AlertRequest::Style::Informational;
    request.buttons = {tr("Download"), tr("Later"), tr("Skip This Version")};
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
