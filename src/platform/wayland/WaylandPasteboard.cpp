// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandPasteboard.h"

#include "platform/wayland/DataControl.h"
#include "platform/wayland/WaylandConnection.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform::wayland {

namespace {

constexpr int kTextTimeoutMs = 2000;
constexpr int kSnapshotTimeMs = 1500;
constexpr qint64 kSnapshotBytes = 64 * 1024 * 1024;
constexpr qint64 kTextBytes = 64 * 1024 * 1024;

// Text types, most faithful first. UTF8_STRING and STRING are what X11 programs under
// Xwayland ask for.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                                  "STRING"};

bool isMetaType(const QString& name)
{
    static const QSet<QString> meta = {QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
                                       QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"),
                                       QStringLiteral("DELETE")};
    return meta.contains(name) || name.startsWith(QLatin1String("application/x-qt-"));
}

// Writes bytes to a reader and closes it, off the main thread: a reader that is slow or never
// reads must not hold Quorvel up, and one that goes away must not end it (SIGPIPE).
void serve(int fd, QByteArray bytes)
{
    std::thread([fd, bytes = std::move(bytes)] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::close(fd);
    }).detach();
}

enum class ReadOutcome { Ok, TimedOut, TooLarge, Failed };

// Reads a pipe to its end within the deadline and the size limit.
ReadOutcome readAll(int fd, const QDeadlineTimer& deadline, qint64 limit, QByteArray* out)
{
    char buffer[65536];
    for (;;) {
        if (deadline.hasExpired())
            return ReadOutcome::TimedOut;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready == 0 ? ReadOutcome::TimedOut : ReadOutcome::Failed;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return ReadOutcome::Failed;
        if (n == 0)
            return ReadOutcome::Ok;
        if (out->size() + n > limit)
            return ReadOutcome::TooLarge;
        out->append(buffer, n);
    }
}

// What Qt itself owns in this process (a copy out of one of Quorvel's own text fields). Qt
// answers only from the event loop, which our waits block: read it locally.
const QMimeData* ownedByQt(QClipboard::Mode mode)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool owned =
        mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
    return owned ? clipboard->mimeData(mode) : nullptr;
}

} // namespace

struct WaylandPasteboard::State final : DataControlEvents {
    std::shared_ptr<Connection> connection;
    std::unique_ptr<DataControl> control;
    std::map<DataOffer*, QStringList> offers; // every offer alive, with its types
    DataOffer* selection = nullptr;
    DataOffer* primary = nullptr;
    DataSource* source = nullptr; // ours, while it owns the clipboard
    QList<std::pair<QString, QByteArray>> served;
    qint64 count = 0;
    std::function<qint64()> focusedPid;
    // Who set each selection since the start: owners[i] took it at count i + 1.
    QList<qint64> owners;
    qint64 primaryOwner = 0;
    // Our own set_selection was sent and its selection event is still to come.
    int ownPending = 0;

    qint64 ownerOfNewSelection(DataOffer* offer)
    {
        if (!offer)
            return 0; // cleared: nobody owns it
        if (ownPending > 0) {
            --ownPending;
            return QCoreApplication::applicationPid();
        }
        return focusedPid ? focusedPid() : 0;
    }

    bool ready() const
    {
        return control && control->hasDevice() && connection && !connection->isBroken();
    }

    void dropOffer(DataOffer* offer)
    {
        if (!offer || offer == selection || offer == primary)
            return;
        offers.erase(offer);
        control->destroy(offer);
    }

    void offered(DataOffer* offer) override { offers[offer] = {}; }
    void offerType(DataOffer* offer, const char* mimeType) override
    {
        const auto it = offers.find(offer);
        if (it != offers.end())
            it->second.append(QString::fromUtf8(mimeType));
    }
    void selectionChanged(DataOffer* offer) override
    {
        DataOffer* old = selection;
        selection = offer;
        dropOffer(old);
        ++count;
        owners.append(ownerOfNewSelection(offer));
        // A long-running Quorvel need not remember every owner since its start.
        if (owners.size() > 4096)
            owners.remove(0, 2048);
    }
    void primarySelectionChanged(DataOffer* offer) override
    {
        DataOffer* old = primary;
        primary = offer;
        dropOffer(old);
        primaryOwner = offer && focusedPid ? focusedPid() : 0;
    }
    // The clipboard is unreachable from now on.
    void finished() override { releaseDevice(); }

    void send(DataSource* from, const char* mimeType, int fd) override
    {
        QByteArray bytes;
        if (from == source) {
            const QString wanted = QString::fromUtf8(mimeType);
            for (const auto& [name, value] : std::as_const(served)) {
                if (name == wanted) {
                    bytes = value;
                    break;
                }
            }
        }
        serve(fd, std::move(bytes));
    }
    void cancelled(DataSource* cancelledSource) override
    {
        if (cancelledSource == source) {
            source = nullptr;
            served.clear();
        }
        control->destroy(cancelledSource);
    }

    void releaseDevice()
    {
        for (auto& [offer, _] : offers)
            control->destroy(offer);
        offers.clear();
        selection = primary = nullptr;
        if (source) {
            control->destroy(source);
            source = nullptr;
        }
        control->destroyDevice();
    }

    // Dispatches what the compositor sent so far: who owns the clipboard now.
    void sync() { connection->roundtrip(kTextTimeoutMs); }

    bool owns() const { return source != nullptr; }

    ReadOutcome receive(DataOffer* offer, const QString& mime, const QDeadlineTimer& deadline,
                        qint64 limit, QByteArray* out)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return ReadOutcome::Failed;
        const QByteArray name = mime.toUtf8();
        control->receive(offer, name.constData(), fds[1]);
        ::close(fds[1]);
        if (!connection->flush()) {
            ::close(fds[0]);
            return ReadOutcome::Failed;
        }
        const ReadOutcome outcome = readAll(fds[0], deadline, limit, out);
        ::close(fds[0]);
        return outcome;
    }

    std::optional<QString> readText(DataOffer* offer, int timeoutMs)
    {
        if (!offer)
            return std::nullopt;
        const QStringList& types = offers[offer];
        const QDeadlineTimer deadline(timeoutMs);
        for (const char* candidate : kTextTypes) {
            const QString type = QString::fromLatin1(candidate);
            if (!types.contains(type))
                continue;
            QByteArray bytes;
            const ReadOutcome outcome = receive(offer, type, deadline, kTextBytes, &bytes);
            if (outcome == ReadOutcome::TimedOut)
                return std::nullopt;
            if (outcome != ReadOutcome::Ok)
                continue;
            if (bytes.endsWith('\0'))
                bytes.chop(1);
            if (type == QLatin1String("STRING"))
                return QString::fromLatin1(bytes);
            return QString::fromUtf8(bytes);
        }
        return std::nullopt;
    }

    std::optional<QString> ownText() const
    {
        for (const char* candidate : kTextTypes) {
            for (const auto& [name, bytes] : served) {
                if (name == QLatin1String(candidate))
                    return name == QLatin1String("STRING") ? QString::fromLatin1(bytes)
                                                           : QString::fromUtf8(bytes);
            }
        }
        return std::nullopt;
    }

    static QList<std::pair<QString, QByteArray>> textFormats(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        QList<std::pair<QString, QByteArray>> formats;
        for (const char* name : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"})
            formats.append({QString::fromLatin1(name), utf8});
        const bool latin1 =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
        if (latin1)
            formats.append({QStringLiteral("STRING"), text.toLatin1()});
        return formats;
    }

    void own(QList<std::pair<QString, QByteArray>> formats)
    {
        DataSource* created = control->createSource();
        if (!created)
            return;
        QSet<QString> offered;
        for (const auto& [name, _] : std::as_const(formats)) {
            if (offered.contains(name))
                continue;
            offered.insert(name);
            control->offer(created, name.toUtf8().constData());
        }
        control->setSelection(created);
        ++ownPending;
        // The source it replaces is cancelled by the compositor, which destroys it then.
        source = created;
        served = std::move(formats);
        // Wait until the compositor announced our selection, so that changeCount() and
        // readers already see it when this returns.
        sync();
    }
};

WaylandPasteboard::WaylandPasteboard(std::shared_ptr<Connection> connection,
                                     std::function<qint64()> focusedPid)
    : d(std::make_unique<State>())
{
    d->connection = std::move(connection);
    if (!d->connection)
        return;
    d->control = DataControl::open(*d->connection, *d);
    if (!d->control)
        return;
    // The current selection arrives as the first events; its owner is not known.
    d->sync();
    d->owners.fill(0);
    d->focusedPid = std::move(focusedPid);
}

WaylandPasteboard::~WaylandPasteboard()
{
    if (!d->connection || d->connection->isBroken())
        return;
    if (d->control) {
        d->releaseDevice();
        d->control.reset();
    }
    d->connection->flush();
}

bool WaylandPasteboard::isAvailable() const
{
    return d->ready();
}

QString WaylandPasteboard::protocolName() const
{
    return d->control ? d->control->description() : QString();
}

std::optional<QString> WaylandPasteboard::text(int timeoutMs)
{
    if (!d->ready())
        return std::nullopt;
    d->sync();
    if (d->owns())
        return d->ownText();
    if (const QMimeData* qt = ownedByQt(QClipboard::Clipboard))
        return qt->hasText() ? std::optional<QString>(qt->text()) : std::nullopt;
    return d->readText(d->selection, timeoutMs);
}

void WaylandPasteboard::clear()
{
    if (!d->ready())
        return;
    // A selection with no formats rather than none: after a null selection KWin 5.27 keeps
    // offering the old one, and programs that paste then wait for an answer that never comes.
    d->own({});
}

void WaylandPasteboard::setText(const QString& text, bool transient)
{
    if (!d->ready())
        return;
    auto formats = State::textFormats(text);
    if (transient) // Klipper's convention, followed by other clipboard managers
        formats.append({QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret")});
    d->own(std::move(formats));
}

qint64 WaylandPasteboard::changeCount()
{
    if (d->ready())
        d->sync();
    return d->count;
}

QList<qint64> WaylandPasteboard::ownersSince(qint64 count)
{
    changeCount();
    const qint64 kept = d->owners.size();
    const qint64 first = d->count - kept; // the count at which owners[0] was recorded, minus 1
    const qint64 from = std::max<qint64>(count - first, 0);
    return from >= kept ? QList<qint64>() : d->owners.mid(from);
}

PasteboardSnapshot WaylandPasteboard::snapshot()
{
    PasteboardSnapshot snapshot;
    if (!d->ready())
        return snapshot;
    d->sync();
    if (d->owns()) {
        snapshot.formats = d->served;
        return snapshot;
    }
    if (const QMimeData* qt = ownedByQt(QClipboard::Clipboard)) {
        if (qt->hasText())
            snapshot.formats = State::textFormats(qt->text());
        for (const QString& format : qt->formats()) {
            if (!format.startsWith(QLatin1String("text/plain")) && !isMetaType(format))
                snapshot.formats.append({format, qt->data(format)});
        }
        return snapshot;
    }
    if (!d->selection)
        return snapshot;
    const QStringList types = d->offers[d->selection];
    const QDeadlineTimer deadline(kSnapshotTimeMs);
    qint64 total = 0;
    QSet<QString> seen;
    for (const QString& type : types) {
        if (isMetaType(type) || seen.contains(type))
            continue;
        seen.insert(type);
        if (deadline.hasExpired()) {
            snapshot.complete = false;
            break;
        }
        QByteArray bytes;
        switch (d->receive(d->selection, type, deadline, kSnapshotBytes - total, &bytes)) {
        case ReadOutcome::Ok:
            snapshot.formats.append({type, bytes});
            total += bytes.size();
            break;
        case ReadOutcome::Failed:
            break;
        case ReadOutcome::TimedOut:
        case ReadOutcome::TooLarge:
            snapshot.complete = false;
            break;
        }
    }
    return snapshot;
}

void WaylandPasteboard::restore(const PasteboardSnapshot& snapshot)
{
    if (!d->ready())
        return;
    if (snapshot.isEmpty()) {
        clear();
        return;
    }
    d->own(snapshot.formats);
}

std::optional<QString> WaylandPasteboard::primaryText(int timeoutMs)
{
    if (!d->ready() || !d->control->hasPrimarySelection())
        return std::nullopt;
    d->sync();
    if (const QMimeData* qt = ownedByQt(QClipboard::Selection))
        return qt->hasText() ? std::optional<QString>(qt->text()) : std::nullopt;
    return d->readText(d->primary, timeoutMs);
}

qint64 WaylandPasteboard::primaryOwnerPid()
{
    if (d->ready())
        d->sync();
    return d->primary ? d->primaryOwner : 0;
}

} // namespace platform::wayland
