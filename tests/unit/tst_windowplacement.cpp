// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Where the popup and the other windows open on a desktop of several screens of different
// sizes and scales: Qt's offscreen platform with three screens, laid out (in device pixels) as
//
//   +----------------------+------------------+
//   | wide 2560 × 1440, ×2 | side 1280 × 1024 |
//   +---------------+------+ ×1               |
//   | below         |      +------------------+
//   | 1280 × 720    |
//   | ×1.5          |
//   +---------------+
//
// "below" is 853 × 480 in Qt's coordinates: shorter than the popup.
#include "popup/PopupWindowController.h"
#include "support/FakePlatform.h"
#include "support/ScriptedRewriteClient.h"
#include "windows/QuickWindowController.h"
#include "windows/WindowPlacement.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// Puts the pointer in the middle of the named screen. (The offscreen platform keeps a pointer
// for each screen; the primary screen's is the one QCursor::pos() reads.)
bool pointAt(const QString& name)
{
    QScreen* screen = screenNamed(name);
    if (!screen)
        return false;
    QCursor::setPos(screen->geometry().center());
    return QGuiApplication::screenAt(QCursor::pos()) == screen;
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<testsupport::ScriptedRewriteClient> scripted;

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 3); }
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        scripted = std::make_unique<testsupport::ScriptedRewriteClient>();
    }
    void cleanup()
    {
        scripted.reset();
        fp.reset();
    }

    // The popup opens centred on the screen that shows most of the program's window, inside
    // that screen's free area, whatever the pointer does; the pointer decides only where the
    // window does not.
    void popupOnTheProgramsScreen_data()
    {
        QTest::addColumn<std::optional<QRect>>("frame"); // device pixels
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QSize>("size");
        const QSize full(360, 500);
        QTest::newRow("on the large ×2 screen")
            << std::optional(QRect(100, 100, 800, 600)) << "side"
            << "wide" << full;
        QTest::newRow("on the screen beside it")
            << std::optional(QRect(2700, 100, 600, 400)) << "wide"
            << "side" << full;
        QTest::newRow("on the small screen below: a shorter popup")
            << std::optional(QRect(100, 1500, 600, 400)) << "wide"
            << "below" << QSize(360, 480);
        QTest::newRow("straddling two screens: the one with most of it")
            << std::optional(QRect(2300, 100, 1000, 500)) << "wide"
            << "side" << full;
        QTest::newRow("straddling one above the other: the one with most of it")
            << std::optional(QRect(100, 1340, 600, 400)) << "wide"
            << "below" << QSize(360, 480);
        QTest::newRow("split evenly: the pointer's half")
            << std::optional(QRect(2060, 100, 1000, 400)) << "side"
            << "side" << full;
        QTest::newRow("split evenly, the other way")
            << std::optional(QRect(2060, 100, 1000, 400)) << "wide"
            << "wide" << full;
        QTest::newRow("no window known: the pointer's screen") << std::optional<QRect>() << "below"
                                                               << "below" << QSize(360, 480);
        QTest::newRow("a window on no screen: the pointer's screen")
            << std::optional(QRect(-5000, -5000, 300, 300)) << "side"
            << "side" << full;
    }
    void popupOnTheProgramsScreen()
    {
        QFETCH(std::optional<QRect>, frame);
        QFETCH(QString, pointer);
        QFETCH(QString, expected);
        QFETCH(QSize, size);
        QVERIFY(pointAt(pointer));

        PopupWindowController popup(QString(), scripted->wiring());
        popup.showWindow(frame);
        QWindow* window = popup.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QScreen* screen = screenNamed(expected);
        QCOMPARE(window->screen(), screen);
        QCOMPARE(window->size(), size);
        const QRect area = screen->availableGeometry();
        QVERIFY2(
            area.contains(window->geometry()),
            qPrintable(QStringLiteral("%1 outside %2")
                           .arg(QDebug::toString(window->geometry()), QDebug::toString(area))));
        // Centred: as much room on either side.
        QVERIFY(qAbs(window->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(window->geometry().center().y() - area.center().y()) <= 1);
        popup.close();
    }

    // Settings and the onboarding open on the pointer's screen (the tray, the menu or the
    // application menu the user just used), centred there; one taller than that screen keeps
    // its title bar on it.
    void titledWindowsOnThePointersScreen_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QSize>("size");
        QTest::newRow("large ×2 screen") << "wide" << QSize(480, 400);
        QTest::newRow("screen beside it") << "side" << QSize(480, 400);
        QTest::newRow("small screen below") << "below" << QSize(480, 400);
        QTest::newRow("taller than the small screen") << "below" << QSize(480, 580);
    }
    void titledWindowsOnThePointersScreen()
    {
        QFETCH(QString, pointer);
        QFETCH(QSize, size);
        QVERIFY(pointAt(pointer));
        QTemporaryDir dir;
        QFile view(dir.filePath(QStringLiteral("View.qml")));
        QVERIFY(view.open(QIODevice::WriteOnly));
        view.write("import QtQuick\nItem {}\n");
        view.close();
        QuickWindowController settings({QStringLiteral("Settings"),
                                        size,
                                        QUrl::fromLocalFile(view.fileName()),
                                        {},
                                        Qt::Window});
        QVERIFY(settings.isReady());
        settings.center();
        settings.showWindow();
        QWindow* window = settings.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QScreen* screen = screenNamed(pointer);
        QCOMPARE(window->screen(), screen);
        const QRect area = screen->availableGeometry();
        const QRect frame = window->frameGeometry();
        // Centred across, give or take the frame: it is placed before the window manager
        // frames it.
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 2);
        if (frame.height() <= area.height()) {
            QVERIFY(area.contains(frame));
            QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 2);
        } else {
            QCOMPARE(frame.top(), area.top());
        }
        settings.close();
    }

    // Settings shown again where the user left it, unless that place is on no screen now (the
    // monitor it was on was unplugged): then centred on the pointer's screen.
    void shownAgainWhereItWasLeftIfThatIsOnAScreen_data()
    {
        QTest::addColumn<QPoint>("left");
        QTest::addColumn<bool>("kept");
        QTest::newRow("on the screen beside") << QPoint(2700, 100) << true;
        QTest::newRow("where no screen is now") << QPoint(6000, 3000) << false;
    }
    void shownAgainWhereItWasLeftIfThatIsOnAScreen()
    {
        QFETCH(QPoint, left);
        QFETCH(bool, kept);
        QVERIFY(pointAt(QStringLiteral("wide")));
        QTemporaryDir dir;
        QFile view(dir.filePath(QStringLiteral("View.qml")));
        QVERIFY(view.open(QIODevice::WriteOnly));
        view.write("import QtQuick\nItem {}\n");
        view.close();
        QuickWindowController settings({QStringLiteral("Settings"),
                                        QSize(480, 400),
                                        QUrl::fromLocalFile(view.fileName()),
                                        {},
                                        Qt::Window});
        settings.center();
        settings.showWindow();
        QWindow* window = settings.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        settings.close();
        window->setPosition(left);
        settings.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (kept) {
            QCOMPARE(window->position(), left);
        } else {
            QCOMPARE(window->screen(), screenNamed(QStringLiteral("wide")));
            QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        }
        settings.close();
    }

    // A window taller or wider than the screen keeps its top left corner (the title bar, the
    // popup's header) on it.
    void largerThanTheArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("fits") << QRect(0, 30, 800, 570) << QSize(400, 300)
                              << QRect(200, 165, 400, 300);
        QTest::newRow("taller") << QRect(1920, 30, 800, 570) << QSize(480, 610)
                                << QRect(2080, 30, 480, 610);
        QTest::newRow("wider and taller")
            << QRect(0, 0, 300, 200) << QSize(360, 500) << QRect(0, 0, 360, 500);
    }
    void largerThanTheArea()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QCOMPARE(placement::centredInside(area, size), expected);
    }
};

int main(int argc, char** argv)
{
    // The screens, in the offscreen platform's own description. A logical DPI above 96 is a
    // scale, as Xft.dpi is on X11.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "wide", "x": 0, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 192},
        {"name": "side", "x": 2560, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},
        {"name": "below", "x": 0, "y": 1440, "width": 1280, "height": 720, "logicalDpi": 144}
    ]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QGuiApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowplacement.moc"
