// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program on desktops the session's single 1280 × 800 screen cannot be: two
// monitors side by side or one above the other, of different sizes, at scale 1, 1.5 and 2
// (from Xft.dpi or from QT_SCALE_FACTOR), each on an X server of the test's own with openbox
// (PrivateDisplay). A real program (zenity's entry dialog, GTK 3) stands where the text comes
// from; the text is handed over through Quorvel's D-Bus entry, which opens the popup the way
// the shortcut does. Everything is measured in the X server's own pixels.

#include "platform/CredentialStore.h"
#include "store/StorageManager.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/PrivateDisplay.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"
#include "support/TrayHost.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

// The port the test build's API base points at.
constexpr quint16 apiPort = 47631;

RunResult handOver(const QString& text)
{
    return run(QStringLiteral("gdbus"), {"call", "--session", "--dest", "app.quorvel.Quorvel",
                                         "--object-path", "/app/quorvel/Quorvel", "--method",
                                         "app.quorvel.Quorvel.humanizeSelectedText", text, ""});
}

qint64 areaOf(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// The window's place once it has stopped moving.
std::optional<QRect> settledGeometry(quint64 window)
{
    std::optional<QRect> last;
    int same = 0;
    waitUntil(
        [&] {
            const auto now = isMapped(window) ? windowGeometry(window) : std::nullopt;
            same = now && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        },
        10000);
    return same >= 3 ? last : std::nullopt;
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// What the XEmbed tray should show: the tray mark in the tint over the panel, square, as large
// as the icon window allows in device pixels, wherever it sits in a slot a pixel or two larger
// one way. How many pixels stray from that picture, at the best-fitting place.
int pixelsOffTheMark(const QImage& shot, const QColor& tint)
{
    const int side = std::min(shot.width(), shot.height());
    QImage mark(side, side, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer(QStringLiteral(":/qt/qml/Quorvel/icons/trayIcon.svg"))
        .render(&painter, QRectF(0, 0, side, side));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(mark.rect(), tint);
    painter.end();
    int best = shot.width() * shot.height();
    for (int dy = 0; dy <= shot.height() - side; ++dy)
        for (int dx = 0; dx <= shot.width() - side; ++dx) {
            QImage ideal(shot.size(), QImage::Format_RGB32);
            ideal.fill(shot.pixel(0, 0)); // the panel, where the mark leaves its corner free
            QPainter(&ideal).drawImage(dx, dy, mark);
            int off = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QRgb a = shot.pixel(x, y);
                    const QRgb b = ideal.pixel(x, y);
                    off += std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                     qAbs(qBlue(a) - qBlue(b))}) > 48;
                }
            best = std::min(best, off);
        }
    return best;
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT

    RewriteServer server;
    std::unique_ptr<QTemporaryDir> config;
    QString token;
    std::unique_ptr<PrivateDisplay> display;
    InstalledQuorvel quorvel;
    std::unique_ptr<ChildProcess> program;
    std::optional<quint64> programWindow;

    // Quorvel on the private display, at QT_SCALE_FACTOR `factor` when it is not empty.
    bool startQuorvel(const QString& factor, bool withToken = true)
    {
        config = std::make_unique<QTemporaryDir>();
        QMap<QString, QString> scale;
        if (!factor.isEmpty())
            scale.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
        return quorvel.start({.configDir = config->path(),
                              .token = withToken ? token : QString(),
                              .busAlwaysOn = true,
                              .environment = scale});
    }
    void stopQuorvel()
    {
        const bool clean = quorvel.stopWithoutLeaking();
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        QVERIFY2(clean, "the program's output carries the token");
    }
    // zenity's entry dialog, 600 pixels wide, the program the text comes from.
    bool startProgram()
    {
        program = std::make_unique<ChildProcess>();
        if (!program->start(QStringLiteral("zenity"),
                            {QStringLiteral("--entry"), QStringLiteral("--title=Screens target"),
                             QStringLiteral("--text=Text:"), QStringLiteral("--width=600")},
                            {{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1")}}))
            return false;
        programWindow = waitForWindow(QStringLiteral("^Screens target$"), 20000, program->pid());
        return programWindow.has_value();
    }
    // Moves the program so that its window's middle is at `centre`, makes it the active window
    // and says where it ended up.
    std::optional<QRect> placeProgram(const QPoint& centre)
    {
        const auto before = settledGeometry(*programWindow);
        if (!before)
            return std::nullopt;
        const QPoint corner = centre - QPoint(before->width() / 2, before->height() / 2);
        xdotool({QStringLiteral("windowmove"), QString::number(*programWindow),
                 QString::number(corner.x()), QString::number(corner.y())});
        waitUntil(
            [&] {
                const auto now = windowGeometry(*programWindow);
                return now && (now->center() - centre).manhattanLength() < 40;
            },
            5000);
        if (!activateWindow(*programWindow))
            return std::nullopt;
        return settledGeometry(*programWindow);
    }
    void stopAll()
    {
        stopQuorvel();
        if (program)
            program->stop();
        program.reset();
        programWindow.reset();
        display.reset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    }
    void init()
    {
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.setScript(RewriteServer::tokenStream(
            {QStringLiteral("Rewritten "), QStringLiteral("in your "), QStringLiteral("voice.")}));
        display = std::make_unique<PrivateDisplay>();
    }
    void cleanup() { stopAll(); }

    // The popup opens centred on the monitor that shows most of the program's window, inside
    // it, wherever the pointer is (here always on another monitor); on a monitor too short
    // for it, it is as tall as the monitor and no taller.
    void popupOnTheProgramsMonitor_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QList<QRect>>("monitors");
        QTest::addColumn<int>("xftDpi");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<qreal>("scale");
        // Where the program's window goes (its middle), and which monitor that is on most.
        QTest::addColumn<QList<QPoint>>("places");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("side by side, of different sizes, at scale 1")
            << QSize(3200, 1200) << QList<QRect>{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}} << 0
            << QString() << 1.0
            << QList<QPoint>{{700, 500}, {2560, 500}, {1920 + 150, 500}, {1920 - 150, 500}}
            << QList<int>{0, 1, 1, 0};
        QTest::newRow("one above the other at Xft.dpi 144")
            << QSize(1920, 1980) << QList<QRect>{{0, 0, 1920, 1080}, {0, 1080, 1600, 900}} << 144
            << QString() << 1.5
            << QList<QPoint>{{900, 500}, {800, 1500}, {800, 1080 + 60}, {800, 1080 - 60}}
            << QList<int>{0, 1, 1, 0};
        QTest::newRow("side by side at QT_SCALE_FACTOR 2, the second one shorter")
            << QSize(4480, 1440) << QList<QRect>{{0, 0, 2560, 1440}, {2560, 0, 1920, 1080}} << 0
            << QStringLiteral("2") << 2.0
            << QList<QPoint>{{1200, 700}, {3500, 500}, {2560 + 150, 600}} << QList<int>{0, 1, 1};
        QTest::newRow("a monitor too short for the popup at Xft.dpi 144")
            << QSize(3200, 1440) << QList<QRect>{{0, 0, 1920, 1440}, {1920, 0, 1280, 720}} << 144
            << QString() << 1.5 << QList<QPoint>{{2560, 360}, {900, 700}} << QList<int>{1, 0};
    }
    void popupOnTheProgramsMonitor()
    {
        QFETCH(QSize, screen);
        QFETCH(QList<QRect>, monitors);
        QFETCH(int, xftDpi);
        QFETCH(QString, factor);
        QFETCH(qreal, scale);
        QFETCH(QList<QPoint>, places);
        QFETCH(QList<int>, expected);

        const QString tag =
            QString::fromUtf8(QTest::currentDataTag())
                .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("-"));
        QList<PrivateDisplay::Monitor> layout;
        for (qsizetype i = 0; i < monitors.size(); ++i)
            layout.append({QStringLiteral("M%1").arg(i), monitors[i]});
        QVERIFY(display->start(screen, layout, xftDpi));
        QVERIFY(startProgram());
        QVERIFY(startQuorvel(factor));

        std::optional<quint64> previous;
        for (qsizetype i = 0; i < places.size(); ++i) {
            const QRect monitor = monitors[expected[i]];
            const auto frame = placeProgram(places[i]);
            QVERIFY(frame);
            // The program's window is mostly on the monitor the row names.
            for (const QRect& other : monitors)
                QVERIFY2(areaOf(frame->intersected(monitor)) >= areaOf(frame->intersected(other)),
                         qPrintable(describe(*frame)));
            // The pointer on another monitor: it does not decide.
            const QRect elsewhere = monitors[(expected[i] + 1) % monitors.size()];
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(elsewhere.center().x()),
                             QString::number(elsewhere.center().y())})
                        .ok());

            quorvel.markLog();
            QVERIFY(handOver(QStringLiteral("Text from the program %1").arg(i)).ok());
            QVERIFY(quorvel.waitForLog(QStringLiteral("Stored previous app: Zenity")));
            // A new popup each time, in place of the one before.
            std::optional<quint64> popup;
            QVERIFY(waitUntil(
                [&] {
                    popup = quorvel.popupWindow(200);
                    return popup && popup != previous;
                },
                10000));
            previous = popup;
            const auto shown = settledGeometry(*popup);
            QVERIFY(shown);
            const QString where = describe(*shown) + QStringLiteral(" on ") + describe(monitor);
            QVERIFY2(monitor.contains(*shown), qPrintable(where));
            // The popup's size in device pixels: 360 × 500 at the scale, no taller than the
            // monitor.
            const QSize size(qRound(360 * scale),
                             qRound(std::min(500.0, monitor.height() / scale) * scale));
            QVERIFY2(qAbs(shown->width() - size.width()) <= 2 &&
                         qAbs(shown->height() - size.height()) <= 2,
                     qPrintable(where));
            // Centred on it.
            QVERIFY2((shown->center() - monitor.center()).manhattanLength() <= 4,
                     qPrintable(where));
            QVERIFY(quorvel.waitForLog(QStringLiteral("Stream completed successfully")));
            screenshot(QStringLiteral("screens-%1-%2.png").arg(tag).arg(i));
        }
    }

    // Every window and the tray icon at scale 1.5 and 2, as Xft.dpi or QT_SCALE_FACTOR sets
    // it: each window is its size in points times the scale in device pixels (so the scale
    // took), the tray icon is the mark drawn at the icon's own size, and a screenshot of each
    // is saved to be looked at.
    void everyWindowAtScale_data()
    {
        QTest::addColumn<int>("xftDpi");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("Xft.dpi 144") << 144 << QString() << 1.5;
        QTest::newRow("Xft.dpi 192") << 192 << QString() << 2.0;
        QTest::newRow("QT_SCALE_FACTOR 1.5") << 0 << QStringLiteral("1.5") << 1.5;
        QTest::newRow("QT_SCALE_FACTOR 2") << 0 << QStringLiteral("2") << 2.0;
    }
    void everyWindowAtScale()
    {
        QFETCH(int, xftDpi);
        QFETCH(QString, factor);
        QFETCH(qreal, scale);
        const QString tag =
            QString::fromUtf8(QTest::currentDataTag())
                .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("-"));
        // A screenshot once the window has stopped changing (its opening animations done).
        auto saved = [&](const QString& what, quint64 window) {
            const QString name = QStringLiteral("scale-%1-%2.png").arg(tag, what);
            QString path;
            QImage last;
            waitUntil(
                [&] {
                    path = screenshot(name, window);
                    const QImage now(path);
                    const bool settled = !now.isNull() && now == last;
                    last = now;
                    return settled;
                },
                10000);
            return path;
        };
        auto sizeIs = [scale](quint64 window, QSize points) {
            const auto g = settledGeometry(window);
            const QSize pixels = (QSizeF(points) * scale).toSize();
            return g && qAbs(g->width() - pixels.width()) <= 2 &&
                   qAbs(g->height() - pixels.height()) <= 2;
        };
        QVERIFY(display->start(QSize(2560, 1600), {}, xftDpi));
        // A panel as tall as a tray at that scale.
        TrayHost tray;
        QVERIFY(tray.start(15000, qRound(24 * scale)));
        QVERIFY(startProgram());
        QVERIFY(activateWindow(*programWindow));
        QVERIFY(startQuorvel(factor));

        // The tray icon: on trayer's light grey panel, the dark mark, drawn at the icon's size.
        const auto icon = tray.waitForIcon(quorvel.pid());
        QVERIFY(icon);
        QImage iconShot;
        int off = 0;
        const bool sharp = waitUntil(
            [&] {
                iconShot = QImage(saved(QStringLiteral("tray-icon"), *icon))
                               .convertToFormat(QImage::Format_RGB32);
                if (iconShot.isNull())
                    return false;
                off = pixelsOffTheMark(iconShot, QColor(0x2e, 0x34, 0x36));
                return off <= iconShot.width() * iconShot.height() / 50;
            },
            10000);
        QVERIFY2(sharp, qPrintable(QStringLiteral("%1 of %2×%3 pixels off the mark")
                                       .arg(off)
                                       .arg(iconShot.width())
                                       .arg(iconShot.height())));
        saved(QStringLiteral("tray-panel"), tray.panel());

        // The popup, once the rewrite is in.
        quorvel.markLog();
        QVERIFY(handOver(QStringLiteral("A few words to rewrite, long enough for two lines "
                                        "of the box at any scale."))
                    .ok());
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);
        QVERIFY(quorvel.waitForLog(QStringLiteral("Stream completed successfully")));
        QVERIFY(sizeIs(*popup, QSize(360, 500)));
        QVERIFY(!saved(QStringLiteral("popup"), *popup).isEmpty());
        // Closed, as it floats above every other window, Settings included.
        QVERIFY(activateWindow(*popup));
        QVERIFY(key(QStringLiteral("Escape")));
        QVERIFY(waitUntil([&] { return quorvel.isPopupGone(*popup); }, 5000));

        // Settings, opened by a second start.
        QVERIFY(run(QStringLiteral(QUORVEL_INSTALLED_BIN), {}, 20000).finished);
        const auto settings =
            waitForWindow(QStringLiteral("^Quorvel — Settings$"), 10000, quorvel.pid());
        QVERIFY(settings);
        QVERIFY(sizeIs(*settings, QSize(480, 580)));
        QVERIFY(!saved(QStringLiteral("settings"), *settings).isEmpty());
        stopQuorvel();

        // The onboarding, on a first start without a token.
        QVERIFY(startQuorvel(factor, /*withToken=*/false));
        const auto onboarding = waitForWindow(QStringLiteral("^Quorvel$"), 10000, quorvel.pid());
        QVERIFY(onboarding);
        QVERIFY(sizeIs(*onboarding, QSize(640, 480)));
        QVERIFY(!saved(QStringLiteral("onboarding"), *onboarding).isEmpty());
    }
};

QTEST_MAIN(TestScreens)
#include "tst_screens_e2e.moc"
