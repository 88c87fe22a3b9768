// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// What the windows draw at scale 1, 1.25, 1.5, 1.75 and 2 (one offscreen screen for each, the
// scale coming from the screen's DPI as it comes from Xft.dpi on X11): round boxes without
// notches or steps, symbols and icons drawn at their size in device pixels rather than a
// smaller picture scaled up.
#include "app/SymbolIcon.h"
#include "support/QuickItems.h"
#include "views/ui/RoundedRectangle.h"
#include "views/ui/SymbolImage.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QList<qreal> scales{1.0, 1.25, 1.5, 1.75, 2.0};

QScreen* screenAtScale(qreal scale)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (qFuzzyCompare(screen->devicePixelRatio(), scale))
            return screen;
    return nullptr;
}

int difference(QRgb a, QRgb b)
{
    return std::max(
        {qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
}

// The largest difference between the picture and its mirror image.
int asymmetry(const QImage& image, Qt::Orientation orientation)
{
    const QImage mirrored =
        image.mirrored(orientation == Qt::Horizontal, orientation == Qt::Vertical);
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            worst = std::max(worst, difference(image.pixel(x, y), mirrored.pixel(x, y)));
    return worst;
}

// The smallest rectangle holding every pixel that is not the background.
QRect inked(const QImage& image, QRgb background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (difference(image.pixel(x, y), background) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

// How many pixels differ from the reference by more than `tolerance` (of 255).
int pixelsApart(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (difference(a.pixel(x, y), b.pixel(x, y)) > tolerance)
                ++apart;
    return apart;
}

} // namespace

class TestScaledRendering : public QObject {
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::vector<std::unique_ptr<QObject>> made;

    // A white window on the screen of that scale.
    bool open(qreal scale)
    {
        QScreen* screen = screenAtScale(scale);
        if (!screen)
            return false;
        window = std::make_unique<QQuickWindow>();
        window->setScreen(screen);
        window->setColor(Qt::white);
        window->setGeometry(QRect(screen->geometry().topLeft(), QSize(200, 120)));
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) &&
               qFuzzyCompare(window->devicePixelRatio(), scale);
    }
    QQuickItem* make(const QByteArray& qml)
    {
        return testsupport::makeItem(engine, *window, made, qml);
    }
    QImage grab() { return window->grabWindow().convertToFormat(QImage::Format_RGB32); }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        for (qreal scale : scales)
            QVERIFY2(screenAtScale(scale), qPrintable(QString::number(scale)));
    }
    void cleanup()
    {
        made.clear();
        window.reset();
    }

    // A round box is the same on its left and right, at its top and bottom, wherever it
    // stands and whatever its radius: no notch in one corner, no step in one edge. A plain one
    // is the ideal shape up to the antialiasing of its edges.
    void roundBoxes_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<int>("border");
        struct Shape {
            const char* name;
            QRectF box;
            qreal radius;
            int border;
        };
        const Shape shapes[] = {
            {"odd radius, odd place", {11, 9, 36, 26}, 5, 0},
            {"even radius, odd size", {12, 10, 41, 27}, 10, 0},
            {"pill of odd height", {10, 11, 57, 15}, 7.5, 0},
            {"circle", {21, 13, 11, 11}, 5.5, 0},
            {"outlined, odd place", {13, 7, 40, 33}, 10, 1},
            {"outlined pill", {9, 15, 63, 21}, 10.5, 1},
        };
        for (qreal scale : scales)
            for (const Shape& s : shapes)
                QTest::addRow("%s at %g", s.name, scale) << scale << s.box << s.radius << s.border;
    }
    void roundBoxes()
    {
        QFETCH(qreal, scale);
        QFETCH(QRectF, box);
        QFETCH(qreal, radius);
        QFETCH(int, border);
        QVERIFY(open(scale));
        QQuickItem* item = make(QStringLiteral("RoundedRectangle { x: %1; y: %2; width: %3; "
                                               "height: %4; radius: %5; color: \"#af52de\"; "
                                               "border.color: \"#303030\"; border.width: %6 }")
                                    .arg(box.x())
                                    .arg(box.y())
                                    .arg(box.width())
                                    .arg(box.height())
                                    .arg(radius)
                                    .arg(border)
                                    .toUtf8());
        QVERIFY(item);
        const QImage shot = grab();
        const QRect ink = inked(shot, qRgb(255, 255, 255));
        QVERIFY(!ink.isEmpty());
        // The box covers its place, to the nearest device pixel.
        const QRectF device(box.topLeft() * scale, box.size() * scale);
        QVERIFY2(qAbs(ink.left() - device.left()) <= 1 &&
                     qAbs(ink.right() + 1 - device.right()) <= 1 &&
                     qAbs(ink.top() - device.top()) <= 1 &&
                     qAbs(ink.bottom() + 1 - device.bottom()) <= 1,
                 qPrintable(QDebug::toString(ink) + QDebug::toString(device)));
        const QImage drawn = shot.copy(ink);
        const QString where =
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/roundbox-%1.png")
                .arg(QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), '-'));
        drawn.scaled(drawn.size() * 8).save(where);
        QVERIFY2(asymmetry(drawn, Qt::Horizontal) <= 8, qPrintable(where));
        QVERIFY2(asymmetry(drawn, Qt::Vertical) <= 8, qPrintable(where));
        if (border == 0) {
            // The ideal shape, antialiased, where the box was drawn.
            QImage ideal(shot.size(), QImage::Format_RGB32);
            ideal.fill(Qt::white);
            QPainter painter(&ideal);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            const qreal r = std::min(radius * scale, std::min(ink.width(), ink.height()) / 2.0);
            path.addRoundedRect(QRectF(ink).adjusted(0, 0, 0, 0), r, r);
            painter.fillPath(path, QColor(0xaf, 0x52, 0xde));
            painter.end();
            // Only the antialiased rim may differ, by part of a pixel's coverage.
            QCOMPARE(pixelsApart(shot, ideal, 150), 0);
        }
    }

    // Inside a clipping item (a scrolling page) a box shows only the part inside it, and one
    // scrolled out of it not at all.
    void boxesStayInsideTheirClip_data()
    {
        QTest::addColumn<qreal>("scale");
        for (qreal scale : {1.0, 1.5})
            QTest::addRow("%g", scale) << scale;
    }
    void boxesStayInsideTheirClip()
    {
        QFETCH(qreal, scale);
        QVERIFY(open(scale));
        QQuickItem* page = make("Item { x: 20; y: 20; width: 100; height: 60; clip: true\n"
                                "  RoundedRectangle { x: 10; y: 40; width: 40; height: 40; "
                                "radius: 6; color: \"#ff0000\" }\n"
                                "  RoundedRectangle { x: 10; y: 70; width: 40; height: 40; "
                                "radius: 6; color: \"#0000ff\" }\n"
                                "}");
        QVERIFY(page);
        const QImage shot = grab();
        const QRect red = inked(shot, qRgb(255, 255, 255));
        // The red box's upper half, down to the page's edge at y 80; no blue anywhere.
        const QRectF expected(QPointF(30, 60) * scale, QPointF(70, 80) * scale);
        QVERIFY2(qAbs(red.top() - expected.top()) <= 1 &&
                     qAbs(red.bottom() + 1 - expected.bottom()) <= 1,
                 qPrintable(QDebug::toString(red)));
        int blue = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                blue += qBlue(shot.pixel(x, y)) > qRed(shot.pixel(x, y)) + 8;
        QCOMPARE(blue, 0);
    }

    // A separator line is as thick wherever a page's layout puts it: one device pixel at scale
    // 1 to 1.75, two at 2.
    void separatorsAreOneThickness_data()
    {
        QTest::addColumn<qreal>("scale");
        for (qreal scale : scales)
            QTest::addRow("%g", scale) << scale;
    }
    void separatorsAreOneThickness()
    {
        QFETCH(qreal, scale);
        QVERIFY(open(scale));
        // Eight lines a third of a point apart in their offsets, as a column of sections
        // leaves them.
        QQuickItem* lines = make("Item { Repeater { model: 8\n"
                                 "  RoundedRectangle { x: 4 + index * 20; y: 10 + index / 3; "
                                 "width: 12; color: \"black\"; "
                                 "height: Theme.hairline(Screen.devicePixelRatio) } } }");
        QVERIFY(lines);
        const QImage shot = grab();
        const int expected = std::max(1, int(std::floor(scale + 1e-6)));
        for (int i = 0; i < 8; ++i) {
            const int x = qRound((4 + i * 20 + 6) * scale);
            int thickness = 0;
            for (int y = 0; y < shot.height(); ++y)
                thickness += qGray(shot.pixel(x, y)) < 128;
            QVERIFY2(thickness == expected,
                     qPrintable(QStringLiteral("line %1: %2 pixels").arg(i).arg(thickness)));
        }
    }

    // A symbol is drawn from its SVG at its size in device pixels: the same picture as the SVG
    // rendered at that size, not a smaller one scaled up.
    void symbolsAtTheirSize_data()
    {
        QTest::addColumn<qreal>("scale");
        for (qreal scale : {1.5, 2.0})
            QTest::addRow("%g", scale) << scale;
    }
    void symbolsAtTheirSize()
    {
        QFETCH(qreal, scale);
        QVERIFY(open(scale));
        // At a place and size of whole device pixels at both scales.
        QQuickItem* icon = make("Icon { x: 20; y: 20; width: 24; height: 24; "
                                "name: \"doc.on.clipboard\"; color: \"#000000\" }");
        QVERIFY(icon);
        const int side = qRound(24 * scale);
        const QImage drawn = grab().copy(qRound(20 * scale), qRound(20 * scale), side, side);
        QImage ideal(side, side, QImage::Format_ARGB32_Premultiplied);
        ideal.fill(Qt::transparent);
        QPainter painter(&ideal);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(SymbolImage::resourcePath(QStringLiteral("doc.on.clipboard")))
            .render(&painter, QRectF(0, 0, side, side));
        painter.end();
        QImage onWhite(side, side, QImage::Format_RGB32);
        onWhite.fill(Qt::white);
        QPainter(&onWhite).drawImage(0, 0, ideal);
        QVERIFY2(pixelsApart(drawn, onWhite, 40) <= side / 4,
                 qPrintable(QString::number(pixelsApart(drawn, onWhite, 40))));
    }

    // The tray's and the menu's icons are drawn at the device size asked for, at any scale.
    void trayIconAtTheAskedSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("22 at 1") << 22 << 1.0;
        QTest::newRow("22 at 1.5") << 22 << 1.5;
        QTest::newRow("22 at 2") << 22 << 2.0;
        QTest::newRow("24 at 1.25") << 24 << 1.25;
    }
    void trayIconAtTheAskedSize()
    {
        QFETCH(int, size);
        QFETCH(qreal, scale);
        const QString path = QStringLiteral(":/qt/qml/Quorvel/icons/trayIcon.svg");
        const QIcon icon = ui::tintedSymbolIcon(path, QColor(0x20, 0x20, 0x20));
        QVERIFY(!icon.isNull());
        const QPixmap pixmap = icon.pixmap(QSize(size, size), scale);
        const int pixels = qRound(size * scale);
        QCOMPARE(pixmap.size(), QSize(pixels, pixels));
        QCOMPARE(pixmap.devicePixelRatio(), scale);
        // The same as the SVG drawn at that size in that colour.
        QImage ideal(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        ideal.fill(Qt::transparent);
        QPainter painter(&ideal);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(path).render(&painter, QRectF(0, 0, pixels, pixels));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(ideal.rect(), QColor(0x20, 0x20, 0x20));
        painter.end();
        const QImage drawn = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int apart = 0;
        for (int y = 0; y < pixels; ++y)
            for (int x = 0; x < pixels; ++x)
                if (qAbs(qAlpha(drawn.pixel(x, y)) - qAlpha(ideal.pixel(x, y))) > 24)
                    ++apart;
        QCOMPARE(apart, 0);
    }
};

int main(int argc, char** argv)
{
    // One screen for each scale, side by side, the scale set by the screen's logical DPI.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QByteArray screens;
    int x = 0;
    for (qreal scale : scales) {
        screens += QStringLiteral(R"({"name": "x%1", "x": %2, "y": 0, "width": 800, )"
                                  R"("height": 600, "logicalDpi": %3},)")
                       .arg(scale)
                       .arg(x)
                       .arg(qRound(96 * scale))
                       .toUtf8();
        x += 800;
    }
    screens.chop(1);
    file.write(R"({"screens": [)" + screens + "]}");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QGuiApplication app(argc, argv);
    TestScaledRendering test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledrendering.moc"
