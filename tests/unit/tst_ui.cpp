// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces every window shares: the symbols and the header, buttons and result box, and
// how screen readers see the controls.
#include "support/QuickItems.h"
#include "views/ui/ControlAccessibility.h"
#include "views/ui/SymbolImage.h"

#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtTest>

#include <memory>

namespace {

// Ink of a red-on-white picture: how far each pixel is from white, summed; fails on any
// pixel that is not a blend of the two (a symbol drawn in its own paint, not the tint).
struct Ink {
    qint64 total = 0;
    int foreign = 0;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 250 || qAbs(c.green() - c.blue()) > 2)
                ++ink.foreign;
            ink.total += 255 - c.green();
        }
    return ink;
}

} // namespace

class TestUi : public QObject {
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::vector<std::unique_ptr<QObject>> made;

    // An item from QML text (importing Quorvel), placed in the window.
    QQuickItem* make(const QByteArray& qml)
    {
        return testsupport::makeItem(engine, *window, made, qml);
    }

    QImage grab()
    {
        const QImage shot = window->grabWindow();
        return shot.convertToFormat(QImage::Format_RGB32);
    }

    static QStringList shippedSymbolFiles()
    {
        QStringList files;
        QDirIterator it(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/icons"),
                        {QStringLiteral("*.svg")});
        while (it.hasNext())
            files.append(QFileInfo(it.next()).fileName());
        files.sort();
        return files;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QDir().mkpath(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots"));
        // Where the module's own QML files live.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::installControlAccessibility();
    }

    void init()
    {
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::white);
        window->resize(240, 120);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        made.clear();
        window.reset();
    }

    // One picture per name: every symbol the views ask for has a shipped SVG, and every
    // shipped SVG is reachable by a name.
    void everyShippedPictureHasOneName()
    {
        QStringList mapped;
        for (const SymbolImage::Symbol& s : SymbolImage::catalogue())
            mapped.append(QLatin1String(s.file));
        mapped.sort();
        QCOMPARE(mapped, shippedSymbolFiles());
        QCOMPARE(QSet<QString>(mapped.cbegin(), mapped.cend()).size(), mapped.size());
    }

    void symbolsAreDrawnInTheTint_data()
    {
        QTest::addColumn<QString>("name");
        for (const SymbolImage::Symbol& s : SymbolImage::catalogue())
            QTest::newRow(s.name) << QString::fromLatin1(s.name);
    }
    void symbolsAreDrawnInTheTint()
    {
        QFETCH(QString, name);
        const QString path = SymbolImage::resourcePath(name);
        QVERIFY(QFile::exists(path));
        QVERIFY(QSvgRenderer(path).isValid());

        QQuickItem* regular =
            make("Icon { x: 10; y: 10; width: 64; height: 64; color: \"red\"; name: \"" +
                 name.toUtf8() + "\" }");
        QVERIFY(regular);
        QVERIFY(regular->property("known").toBool());
        const Ink thin = inkOf(grab().copy(10, 10, 64, 64));
        QCOMPARE(thin.foreign, 0);
        // Something of substance is drawn, not a speck and not a filled square.
        QVERIFY2(thin.total > 64 * 64 * 255 / 20, qPrintable(QString::number(thin.total)));
        QVERIFY2(thin.total < 64 * 64 * 255 * 3 / 4, qPrintable(QString::number(thin.total)));

        regular->setProperty("bold", true);
        const Ink bold = inkOf(grab().copy(10, 10, 64, 64));
        QCOMPARE(bold.foreign, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (file.readAll().contains("stroke-width"))
            QVERIFY(bold.total > thin.total * 105 / 100);
        else
            QCOMPARE(bold.total, thin.total);
    }

    void tintFollowsTheColour()
    {
        QQuickItem* icon = make("Icon { width: 32; height: 32; name: \"bolt.fill\"; "
                                "color: \"#0000ff\" }");
        QVERIFY(icon);
        QImage shot = grab().copy(0, 0, 32, 32);
        QCOMPARE(shot.pixelColor(16, 16), QColor(0, 0, 255));
        icon->setProperty("color", QColor(0, 160, 0));
        shot = grab().copy(0, 0, 32, 32);
        QCOMPARE(shot.pixelColor(16, 16), QColor(0, 160, 0));
    }

    void unknownNameDrawsNothing()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no.such")));
        QQuickItem* icon = make("Icon { width: 32; height: 32; name: \"no.such\"; "
                                "color: \"red\" }");
        QVERIFY(icon);
        QVERIFY(!icon->property("known").toBool());
        QCOMPARE(inkOf(grab()).total, 0);
    }

    // The frame follows the text size and the symbol's own proportion.
    void sizeFollowsTheTextSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<qreal>("side");
        QTest::newRow("xmark is smaller than its text") << "xmark" << 10.0 << 8.0;
        QTest::newRow("the warning is larger") << "exclamationmark.triangle" << 17.0 << 19.0;
        QTest::newRow("sparkles at its text size") << "sparkles" << 30.0 << 30.0;
    }
    void sizeFollowsTheTextSize()
    {
        QFETCH(QString, name);
        QFETCH(qreal, pointSize);
        QFETCH(qreal, side);
        QQuickItem* icon = make("Icon { name: \"" + name.toUtf8() +
                                "\"; pointSize: " + QByteArray::number(pointSize) + " }");
        QVERIFY(icon);
        QCOMPARE(icon->width(), side);
        QCOMPARE(icon->height(), side);
    }

    // A sheet of every symbol, for a reviewer's eye.
    void symbolSheet()
    {
        const auto& symbols = SymbolImage::catalogue();
        const int columns = 6;
        const int rows = int(symbols.size() + columns - 1) / columns;
        window->resize(columns * 40, rows * 40);
        for (size_t i = 0; i < symbols.size(); ++i) {
            QQuickItem* icon = make("Icon { pointSize: 24; color: \"#333\" }");
            QVERIFY(icon);
            icon->setProperty("name", QString::fromLatin1(symbols[i].name));
            icon->setPosition(QPointF(int(i) % columns * 40 + (40 - icon->width()) / 2,
                                      int(i) / columns * 40 + (40 - icon->height()) / 2));
        }
        QTRY_COMPARE(window->size(), QSize(columns * 40, rows * 40));
        QVERIFY(window->grabWindow().save(
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/symbols.png")));
    }

    // The header as other windows use it: without a close button, with their own sizes.
    void windowHeader_data()
    {
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<bool>("closable");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("logoSize");
        // The popup's: the close button (20 high) sets the row's height.
        QTest::newRow("popup") << QByteArray() << true << 12 + 12 + 20 << 14;
        // The settings window's: no close button, a larger title and logo, uneven padding.
        QTest::newRow("settings")
            << QByteArray("closable: false; material: false; logoSize: 16; titleSize: 15;"
                          "titleWeight: Font.Bold; leftPadding: 20; rightPadding: 20;"
                          "topPadding: 20; bottomPadding: 16")
            << false << -1 << 16;
    }
    void windowHeader()
    {
        QFETCH(QByteArray, properties);
        QFETCH(bool, closable);
        QFETCH(int, height);
        QFETCH(int, logoSize);
        QQuickItem* header = make("WindowHeader { width: 360; " + properties + " }");
        QVERIFY(header);
        QQuickItem* close = header->findChild<QQuickItem*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QCOMPARE(close->isVisible(), closable);
        auto* logo = header->property("logoItem").value<QQuickItem*>();
        auto* title = header->property("titleItem").value<QQuickItem*>();
        QCOMPARE(logo->width(), qreal(logoSize));
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready: the shipped logo
        if (height < 0) // the title sets it: padding plus the title's line
            height = 20 + 16 + qCeil(qMax(title->height(), qreal(logoSize)));
        QCOMPARE(qCeil(header->height()), height);

        // Logo and title sit on one line, centred between the paddings.
        const qreal top = header->property("topPadding").toReal();
        const qreal bottom = header->property("bottomPadding").toReal();
        const qreal centre = top + (header->height() - top - bottom) / 2;
        const auto middle = [&](QQuickItem* item) {
            return item->mapToItem(header, QPointF(0, item->height() / 2)).y();
        };
        QVERIFY(qAbs(middle(logo) - centre) <= 0.5);
        QVERIFY(qAbs(middle(title) - centre) <= 0.5);

        QSignalSpy closed(header, SIGNAL(closeClicked()));
        if (closable) {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(close);
            QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Close"));
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCOMPARE(closed.size(), 1);
        }
    }

    // The buttons the settings page and onboarding share take a press from the pointer and
    // from assistive tools alike, and neither while disabled; a plain button takes one a few
    // pixels outside its edge too.
    void buttonsTakePressesOnlyWhileEnabled_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("slack");
        const QByteArray filled("FilledButton { x: 20; y: 20; text: \"Check\" }");
        const QByteArray fading("FilledButton { x: 20; y: 20; text: \"Done\"; fadesWhole: true }");
        const QByteArray plain(
            "PlainButton { x: 20; y: 20; name: \"plus\"; text: \"Add sample\"; slack: 3 }");
        QTest::newRow("filled") << filled << true << 0;
        QTest::newRow("filled, disabled") << filled << false << 0;
        QTest::newRow("filled, fading as a whole, disabled") << fading << false << 0;
        QTest::newRow("plain") << plain << true << 3;
        QTest::newRow("plain, disabled") << plain << false << 3;
    }
    void buttonsTakePressesOnlyWhileEnabled()
    {
        QFETCH(QByteArray, qml);
        QFETCH(bool, enabled);
        QFETCH(int, slack);
        QQuickItem* button = make(qml);
        QVERIFY(button);
        button->setEnabled(enabled);
        QSignalSpy clicked(button, SIGNAL(clicked()));
        const QPointF centre = button->mapToScene({button->width() / 2, button->height() / 2});
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        int presses = 1;
        if (slack > 0) {
            const QPointF outside = button->mapToScene({button->width() + slack - 1, 0});
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, outside.toPoint());
            ++presses;
        }
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(a11y->role(), QAccessible::Button);
        a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ++presses;
        QCOMPARE(clicked.size(), enabled ? presses : 0);
    }

    // Each shared control takes the keyboard focus from Tab, and not from a click (Return then
    // still reaches a window's default button); a ring shows while it has it. Space presses
    // it, and Return presses the buttons; the switch leaves Return to the window. Tab passes a
    // disabled control by.
    void keyboard_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<bool>("returnPresses");
        QTest::newRow("filled button") << QByteArray("FilledButton { text: \"Check\" }")
                                       << QByteArray(SIGNAL(clicked())) << true;
        QTest::newRow("plain button") << QByteArray("PlainButton { name: \"plus\"; text: \"Add\" }")
                                      << QByteArray(SIGNAL(clicked())) << true;
        QTest::newRow("footer button")
            << QByteArray("FooterButton { width: 80; height: 28; text: \"Retry\" }")
            << QByteArray(SIGNAL(clicked())) << true;
        QTest::newRow("text button") << QByteArray("TextButton { text: \"Skip for now\" }")
                                     << QByteArray(SIGNAL(clicked())) << true;
        QTest::newRow("tone pill")
            << QByteArray("TonePill { title: \"Warm\" }") << QByteArray(SIGNAL(clicked())) << true;
        QTest::newRow("switch") << QByteArray("ToggleSwitch { text: \"Check automatically\" }")
                                << QByteArray(SIGNAL(toggled())) << false;
    }
    void keyboard()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QByteArray, signal);
        QFETCH(bool, returnPresses);
        window->resize(320, 200);
        QQuickItem* column = make("Column { x: 10; y: 10; spacing: 10\n"
                                  "FilledButton { objectName: \"before\"; text: \"Before\" }\n" +
                                  qml.insert(qml.indexOf('{') + 1, " objectName: \"probe\";") +
                                  "\nFilledButton { text: \"Disabled\"; enabled: false }\n"
                                  "FilledButton { objectName: \"after\"; text: \"After\" }\n}");
        QVERIFY(column);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* probe = column->findChild<QQuickItem*>(QStringLiteral("probe"));
        auto* before = column->findChild<QQuickItem*>(QStringLiteral("before"));
        auto* after = column->findChild<QQuickItem*>(QStringLiteral("after"));
        QVERIFY(probe && before && after);
        const auto ringShown = [](QQuickItem* item) {
            const QList<QQuickItem*> rings =
                testsupport::itemsNamed(item, QStringLiteral("focusRing"));
            return rings.size() == 1 && rings.first()->isVisible();
        };
        before->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(!ringShown(probe));
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QVERIFY(probe->hasActiveFocus());
        QVERIFY(ringShown(probe));
        QVERIFY(!ringShown(before));
        const QImage shot = window->grabWindow();
        QVERIFY(
            shot.save(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/focus-ring-%1.png")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));

        QSignalSpy pressed(probe, signal.constData());
        QTest::keyClick(window.get(), Qt::Key_Space);
        QCOMPARE(pressed.size(), 1);
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(pressed.size(), returnPresses ? 2 : 1);
        QTest::keyClick(window.get(), Qt::Key_Tab); // over the disabled one
        QVERIFY(after->hasActiveFocus());
        QVERIFY(!ringShown(probe));

        const QPointF centre = probe->mapToScene({probe->width() / 2, probe->height() / 2});
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        QCOMPARE(pressed.size(), returnPresses ? 3 : 2);
        QVERIFY(after->hasActiveFocus());
    }

    void footerButtonIgnoresPressesWhileDisabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }
    void footerButtonIgnoresPressesWhileDisabled()
    {
        QFETCH(bool, enabled);
        QQuickItem* button = make("FooterButton { width: 100; height: 30; text: \"Done\" }");
        QVERIFY(button);
        button->setEnabled(enabled);
        QSignalSpy clicked(button, SIGNAL(clicked()));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(50, 15));
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Done"));
        a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.size(), enabled ? 2 : 0);
        QCOMPARE(button->opacity(), enabled ? 1.0 : 0.4);
    }

    // Buttons and labels as a screen reader reads them. A disabled button says so (Qt Quick
    // alone calls every item enabled), also when an ancestor disabled it; a label's text comes
    // through the text interface as well; a label holding other accessible items keeps them.
    // The item checked is the one named "probe", else the whole snippet.
    void controlsOnTheAccessibilityBus_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("text"); // through the text interface
        QTest::addColumn<bool>("pressable");
        QTest::addColumn<int>("children");
        const int button = QAccessible::Button;
        const int label = QAccessible::StaticText;

        QTest::newRow("footer button named in words")
            << QByteArray("FooterButton { text: \"\u21ba Retry\"; accessibleName: \"Retry\" }")
            << button << "Retry" << false << "" << true << 0;
        QTest::newRow("disabled footer button")
            << QByteArray("FooterButton { text: \"Copy\"; enabled: false }") << button << "Copy"
            << true << "" << true << 0;
        QTest::newRow("disabled by its parent")
            << QByteArray("Item { enabled: false; FooterButton { objectName: \"probe\"; "
                          "text: \"Check for Updates\" } }")
            << button << "Check for Updates" << true << "" << true << 0;
        QTest::newRow("any item in the button role")
            << QByteArray("Rectangle { enabled: false; Accessible.role: Accessible.Button; "
                          "Accessible.name: \"Copied!\" }")
            << button << "Copied!" << true << "" << true << 0;
        QTest::newRow("label") << QByteArray("Text { text: \"Hey, can we move the call?\"; "
                                             "Accessible.role: Accessible.StaticText; "
                                             "Accessible.name: text }")
                               << label << "Hey, can we move the call?" << false
                               << "Hey, can we move the call?" << false << 0;
        QTest::newRow("label holding a button")
            << QByteArray("Rectangle { Accessible.role: Accessible.StaticText; "
                          "Accessible.name: \"Group\"; FooterButton { text: \"Inner\" } }")
            << label << "Group" << false << "" << false << 1;
        QTest::newRow("result box waiting")
            << QByteArray("ResultBox { phase: ResultBox.Waiting; textSource: () => \"x\" }")
            << label << "Reading your style\u2026" << false << "Reading your style\u2026" << false
            << 0;
        // While the text grows a screen reader is not handed every piece.
        QTest::newRow("result box streaming")
            << QByteArray("ResultBox { phase: ResultBox.Showing; busy: true; "
                          "textSource: () => \"Half\" }")
            << label << "Reading your style\u2026" << false << "Reading your style\u2026" << false
            << 0;
        QTest::newRow("result box done")
            << QByteArray("ResultBox { phase: ResultBox.Showing; textSource: () => \"All of it\" }")
            << label << "All of it" << false << "All of it" << false << 0;
        QTest::newRow("result box failed after some text")
            << QByteArray("ResultBox { phase: ResultBox.Failed; textKept: true; "
                          "errorMessage: \"Cut short\"; textSource: () => \"Half\" }")
            << label << "Half\nCut short" << false << "Half\nCut short" << false << 0;
        QTest::newRow("result box failed")
            << QByteArray("ResultBox { phase: ResultBox.Failed; errorMessage: \"No key\"; "
                          "textSource: () => \"\" }")
            << label << "No key" << false << "No key" << false << 0;
    }
    void controlsOnTheAccessibilityBus()
    {
        QFETCH(QByteArray, qml);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, disabled);
        QFETCH(QString, text);
        QFETCH(bool, pressable);
        QFETCH(int, children);
        QQuickItem* root = make(qml);
        QVERIFY(root);
        QCoreApplication::processEvents(); // the views made while the QML was set up give way
        auto* probe = root->findChild<QQuickItem*>(QStringLiteral("probe"));
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(probe ? probe : root);
        QVERIFY(a11y);
        QCOMPARE(int(a11y->role()), role);
        QCOMPARE(a11y->text(QAccessible::Name), name);
        QCOMPARE(bool(a11y->state().disabled), disabled);
        QVERIFY(!a11y->state().invisible);
        QCOMPARE(a11y->childCount(), children);
        if (!text.isEmpty()) {
            QAccessibleTextInterface* t = a11y->textInterface();
            QVERIFY(t);
            QCOMPARE(t->text(0, t->characterCount()), text);
        }
        QCOMPARE(a11y->actionInterface()->actionNames().contains(
                     QAccessibleActionInterface::pressAction()),
                 pressable);
        // In the window's tree, under the window itself.
        QAccessibleInterface* parent = a11y->parent();
        QVERIFY(parent);
        QVERIFY(parent->indexOfChild(a11y) >= 0);
    }

    // Qt Quick asks for an item's accessible view while its QML is still being set up (it
    // announces each accessible item as it is made, when a screen reader listens). Once the
    // item is complete, that early view gives way to the one that reports "disabled".
    void askedForWhileBeingBuilt()
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvel\n"
                          "FooterButton { text: \"Replace\"; enabled: false }",
                          QUrl());
        std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
        QVERIFY(object);
        auto* item = qobject_cast<QQuickItem*>(object.get());
        QAccessibleInterface* early = QAccessible::queryAccessibleInterface(item);
        QVERIFY(early);
        QVERIFY(!early->state().disabled); // Qt's own, made before the role was known
        component.completeCreate();
        item->setParentItem(window->contentItem());
        QTRY_VERIFY(QAccessible::queryAccessibleInterface(item)->state().disabled);
        QAccessibleInterface* late = QAccessible::queryAccessibleInterface(item);
        QCOMPARE(late->role(), QAccessible::Button);
        QCOMPARE(late->text(QAccessible::Name), QStringLiteral("Replace"));
        made.push_back(std::move(object));
    }
};

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
