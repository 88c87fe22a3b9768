// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Clipboard.h"

#include "platform/Pasteboard.h"
#include "support/Polling.h"

#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QtDebug>

namespace testsupport {

bool setClipboard(const QMap<QString, QByteArray>& formats)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qWarning("setClipboard needs a QGuiApplication (QTEST_MAIN in a GUI test)");
        return false;
    }
    auto* data = new QMimeData;
    for (auto it = formats.begin(); it != formats.end(); ++it)
        data->setData(it.key(), it.value());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return waitUntil([&] { return clipboard->ownsClipboard(); }, 5000);
}

bool setClipboardText(const QString& text)
{
    return setClipboard({{QStringLiteral("text/plain"), text.toUtf8()}});
}

std::unique_ptr<ChildProcess> serveClipboard(const QByteArray& data, const QString& target)
{
    auto owner = std::make_unique<ChildProcess>();
    // -quiet keeps xclip in the foreground, so the test holds its pid.
    if (!owner->start(QStringLiteral("xclip"),
                      {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                       QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                       QStringLiteral("-i")}))
        return nullptr;
    owner->write(data);
    owner->closeWriteChannel();
    if (!waitUntil([&] { return clipboardBytes(target, 2000) == data; }, 10000)) {
        qWarning("xclip did not take the clipboard");
        return nullptr;
    }
    return owner;
}

QStringList clipboardTargets(int timeoutMs)
{
    const RunResult r =
        run(QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
             QStringLiteral("-t"), QStringLiteral("TARGETS")},
            timeoutMs);
    if (!r.ok())
        return {};
    return QString::fromUtf8(r.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {
std::optional<QByteArray> selectionBytes(const char* selection, const QString& target,
                                         int timeoutMs)
{
    const RunResult r = run(QStringLiteral("xclip"),
                            {QStringLiteral("-o"), QStringLiteral("-selection"),
                             QLatin1String(selection), QStringLiteral("-t"), target},
                            timeoutMs);
    if (!r.ok())
        return std::nullopt;
    return r.standardOutput;
}
} // namespace

std::optional<QByteArray> clipboardBytes(const QString& mimeOrTarget, int timeoutMs)
{
    return selectionBytes("clipboard", mimeOrTarget, timeoutMs);
}

std::optional<QByteArray> primaryBytes(const QString& target, int timeoutMs)
{
    return selectionBytes("primary", target, timeoutMs);
}

QByteArray pngBytes(int side, bool noise)
{
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(Qt::magenta);
    if (noise) {
        auto* random = QRandomGenerator::global();
        for (int y = 0; y < side; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < side * 3; ++x)
                line[x] = uchar(random->bounded(256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {
const QByteArray& keptImage()
{
    static const QByteArray png = pngBytes(24, false);
    return png;
}
} // namespace

bool fillClipboardToKeep()
{
    return setClipboard(
        {{QStringLiteral("image/png"), keptImage()}, {QStringLiteral("text/plain"), "kept text"}});
}

void expectClipboardKept()
{
    QCOMPARE(clipboardBytes(QStringLiteral("image/png")), std::optional<QByteArray>(keptImage()));
    QCOMPARE(clipboardBytes(QStringLiteral("text/plain")), std::optional<QByteArray>("kept text"));
}

QString pollCopiedText(platform::Pasteboard& pasteboard, qint64 before, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(50);
        if (pasteboard.changeCount() == before)
            continue;
        const auto text = pasteboard.text();
        if (text && !text->isEmpty())
            return *text;
    }
    return QStringLiteral("<nothing>");
}

} // namespace testsupport
