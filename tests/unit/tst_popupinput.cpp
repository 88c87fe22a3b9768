// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The popup under the pointer: which presses move the window and which scroll, the tone row
// fitting its width or scrolling with the wheel, and a selection of any length in the
// Original box.

#include "popup/PopupViewModel.h"
#include "support/FakePlatform.h"
#include "support/ScriptedRewriteClient.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, out);
}

QQuickItem* find(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    collect(root, name, out);
    return out.isEmpty() ? nullptr : out.first();
}

QPointF centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

} // namespace

class TestPopupInput : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<testsupport::ScriptedRewriteClient> scripted;
    std::unique_ptr<PopupViewModel> vm;
    std::unique_ptr<QQuickView> view;

    bool open(const QString& original, int width = 360)
    {
        vm = std::make_unique<PopupViewModel>(original, scripted->wiring());
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, 500);
        view->setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/PopupView.qml")));
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError& e : view->errors())
                qWarning() << e.toString();
            return false;
        }
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
    QQuickItem* item(const QString& name) const { return find(view->rootObject(), name); }

    void streamLongResult()
    {
        for (int i = 0; i < 200; ++i)
            scripted->last().cb.onToken(i % 8 == 7 ? QStringLiteral("line.\n")
                                                   : QStringLiteral("A longer piece "));
        scripted->last().cb.onComplete();
    }

    void wheel(const QPointF& at, QPoint angleDelta)
    {
        QWheelEvent event(at, view->mapToGlobal(at.toPoint()), QPoint(), angleDelta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(view.get(), &event);
    }

    // A press, a drag of dy pixels in small steps, and the release.
    void drag(const QPointF& from, int dy)
    {
        QPoint p = from.toPoint();
        QTest::mousePress(view.get(), Qt::LeftButton, {}, p);
        const int step = dy < 0 ? -10 : 10;
        for (int moved = 0; qAbs(moved) < qAbs(dy); moved += step) {
            p.ry() += step;
            QTest::mouseMove(view.get(), p, 16);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, p, 16);
    }

private Q_SLOTS:
    void initTestCase() { QDir().mkpath(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots")); }
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        scripted = std::make_unique<testsupport::ScriptedRewriteClient>();
    }
    void cleanup()
    {
        view.reset();
        vm.reset();
        scripted.reset();
        fp.reset();
    }

    // The header and the empty background move the window; the text boxes and the tone row
    // are for reading, scrolling and clicking. A disabled button takes its press too: falling
    // through to the background, it would start a move the window manager can stay in.
    void whatAPressMoves_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("steps"); // how far the rewrite got
        QTest::addColumn<bool>("disabled"); // where is a button, disabled then
        QTest::addColumn<bool>("moves");
        const QString done = QStringLiteral("t:Short. done");
        QTest::newRow("header") << "header" << done << false << true;
        QTest::newRow("empty background below the result") << "below" << done << false << true;
        QTest::newRow("result box") << "resultBox" << done << false << false;
        QTest::newRow("original box") << "originalBox" << done << false << false;
        QTest::newRow("tone row") << "tonePill_casual" << done << false << false;
        QTest::newRow("Retry, disabled while loading") << "retryButton"
                                                       << "" << true << false;
        QTest::newRow("Copy, disabled while loading") << "copyButton"
                                                      << "" << true << false;
        QTest::newRow("Replace, disabled while loading") << "replaceButton"
                                                         << "" << true << false;
        QTest::newRow("Copy, disabled after a rewrite without text") << "copyButton"
                                                                     << "done" << true << false;
        QTest::newRow("Replace, disabled after a rewrite without text") << "replaceButton"
                                                                        << "done" << true << false;
    }
    void whatAPressMoves()
    {
        QFETCH(QString, where);
        QFETCH(QString, steps);
        QFETCH(bool, disabled);
        QFETCH(bool, moves);
        QVERIFY(open(QStringLiteral("hello")));
        scripted->play(steps);
        QSignalSpy moved(view->rootObject(), SIGNAL(moveStarted()));
        QPointF at;
        if (where == QLatin1String("header")) {
            at = QPointF(180, 12);
        } else if (where == QLatin1String("below")) {
            QQuickItem* box = item(QStringLiteral("resultBox"));
            at = box->mapToScene(QPointF(box->width() / 2, box->height() + 30));
        } else {
            QQuickItem* target = item(where);
            QVERIFY(target);
            if (disabled)
                QVERIFY(!target->isEnabled());
            at = centreOf(target);
        }
        const int runs = int(scripted->requests.size());
        QTest::mousePress(view.get(), Qt::LeftButton, {}, at.toPoint());
        QTest::mouseMove(view.get(), at.toPoint() + QPoint(30, 20), 16);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at.toPoint() + QPoint(30, 20), 16);
        QCOMPARE(moved.count(), moves ? 1 : 0);
        if (disabled) { // ... and does nothing with it
            QCOMPARE(int(scripted->requests.size()), runs);
            QVERIFY(view->isVisible());
        }
    }

    // A long result scrolls when dragged inside it, and the window stays where it is.
    void dragInTheResultScrolls()
    {
        QVERIFY(open(QStringLiteral("hello")));
        streamLongResult();
        QQuickItem* area = item(QStringLiteral("scrollArea"));
        QTRY_VERIFY(area->property("contentHeight").toReal() > 2 * area->height());
        QSignalSpy moved(view->rootObject(), SIGNAL(moveStarted()));
        QQuickItem* box = item(QStringLiteral("resultBox"));
        const QPointF inBox = box->mapToScene(QPointF(box->width() / 2, 60));
        QVERIFY(inBox.y() < area->height());
        drag(inBox + QPointF(0, 150), -150);
        QTRY_VERIFY(area->property("contentY").toReal() > 50);
        QCOMPARE(moved.count(), 0);
    }

    // The scroll bar over the middle's right edge: a handle only while the content is taller
    // than the view, fainter at rest than while pressed. Dragging the handle scrolls as far as
    // it is dragged; a press on the track beside it brings the handle's middle there first.
    // Neither moves the window. A screen reader finds a scroll bar that steps both ways.
    void scrollBar_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dragging the handle") << "handle";
        QTest::newRow("pressing the track below it") << "track";
        QTest::newRow("the wheel over it") << "wheel";
        QTest::newRow("its accessible actions") << "accessible";
    }
    void scrollBar()
    {
        QFETCH(QString, how);
        QVERIFY(open(QStringLiteral("hello")));
        QQuickItem* area = item(QStringLiteral("scrollArea"));
        QQuickItem* bar = item(QStringLiteral("scrollBar"));
        QQuickItem* handle = item(QStringLiteral("scrollHandle"));
        QVERIFY(area && bar && handle);
        scripted->last().cb.onToken(QStringLiteral("Short."));
        QTRY_COMPARE(handle->opacity(), 0.0);
        const qreal rest = 0.25;
        streamLongResult();
        QTRY_VERIFY(area->property("contentHeight").toReal() > 2 * area->height());
        QTRY_COMPARE(handle->opacity(), rest);
        QCOMPARE(bar->mapToScene(QPointF(bar->width(), 0)).x(),
                 area->mapToScene(QPointF(area->width(), 0)).x());
        QCOMPARE(handle->y(), 2.0);
        const qreal maxY = area->property("contentHeight").toReal() - area->height();
        QSignalSpy moved(view->rootObject(), SIGNAL(moveStarted()));
        const QPointF grip = centreOf(handle);
        if (how == QLatin1String("handle")) {
            QPoint p = grip.toPoint();
            QTest::mousePress(view.get(), Qt::LeftButton, {}, p);
            QTRY_VERIFY(handle->opacity() > rest);
            for (int i = 0; i < 5; ++i) {
                p.ry() += 10;
                QTest::mouseMove(view.get(), p, 16);
            }
            // The content moved as many of its own lengths as the handle did of the track.
            const qreal trackLength = bar->height() - 4;
            QCOMPARE(qRound(area->property("contentY").toReal()),
                     qRound(50 * area->property("contentHeight").toReal() / trackLength));
            QCOMPARE(qRound(handle->y()), 2 + 50);
            QTest::mouseRelease(view.get(), Qt::LeftButton, {}, p, 16);
        } else if (how == QLatin1String("track")) {
            const QPointF below(grip.x(), bar->mapToScene(QPointF(0, bar->height() - 3)).y());
            QTest::mousePress(view.get(), Qt::LeftButton, {}, below.toPoint());
            // Brought as far down as it goes: the end of the content is in view.
            QCOMPARE(area->property("contentY").toReal(), maxY);
            QCOMPARE(qRound(handle->y() + handle->height()), qRound(bar->height() - 2));
            QTest::mouseRelease(view.get(), Qt::LeftButton, {}, below.toPoint());
        } else if (how == QLatin1String("wheel")) {
            wheel(grip, QPoint(0, -120));
            QTRY_VERIFY(area->property("contentY").toReal() > 0);
        } else {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::ScrollBar);
            QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Scroll"));
            QAccessibleActionInterface* actions = a->actionInterface();
            QVERIFY(actions);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
            actions->doAction(QAccessibleActionInterface::increaseAction());
            const qreal stepped = area->property("contentY").toReal();
            QCOMPARE(qRound(stepped), qRound(0.1 * area->property("contentHeight").toReal()));
            actions->doAction(QAccessibleActionInterface::decreaseAction());
            QCOMPARE(area->property("contentY").toReal(), 0.0);
        }
        QCOMPARE(moved.count(), 0);
        QVERIFY(area->property("contentY").toReal() > 0 || how == QLatin1String("accessible"));
        QVERIFY(area->property("contentY").toReal() <= maxY);
    }

    // With the default font all five pills fit the popup, Warm included, and the padding
    // gives way only as far as needed; a row that cannot fit scrolls with the wheel.
    void toneRowFitsOrScrolls_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fits");
        QTest::newRow("the popup's width") << 360 << true;
        QTest::newRow("room to spare: full padding") << 480 << true;
        QTest::newRow("too narrow for any padding: scrolls") << 250 << false;
    }
    void toneRowFitsOrScrolls()
    {
        QFETCH(int, width);
        QFETCH(bool, fits);
        QVERIFY(open(QStringLiteral("hello"), width));
        QQuickItem* scroller = item(QStringLiteral("toneScroller"));
        QQuickItem* warm = item(QStringLiteral("tonePill_warm"));
        QVERIFY(scroller && warm);
        const qreal padding = warm->property("horizontalPadding").toReal();
        QVERIFY(padding >= 6 && padding <= 12);
        const qreal right = warm->mapToItem(scroller, QPointF(warm->width(), 0)).x();
        QCOMPARE(right <= scroller->width() + 0.5, fits);
        if (width >= 480)
            QCOMPARE(padding, 12.0);
        if (!fits)
            QCOMPARE(padding, 6.0);
        if (width == 360)
            QVERIFY(view->grabWindow().save(
                QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/popup-tone-row.png")));

        // The wheel over the row: it scrolls a row that does not fit, and is left to the
        // scroll area around a row that does.
        streamLongResult();
        QQuickItem* area = item(QStringLiteral("scrollArea"));
        QTRY_VERIFY(area->property("contentHeight").toReal() > area->height());
        const QPointF overRow = centreOf(item(QStringLiteral("tonePill_casual")));
        wheel(overRow, QPoint(0, -120));
        const qreal contentX = scroller->property("contentX").toReal();
        if (fits) {
            QCOMPARE(contentX, 0.0);
            QTRY_VERIFY(area->property("contentY").toReal() > 0);
            return;
        }
        QVERIFY(contentX > 0);
        QCOMPARE(area->property("contentY").toReal(), 0.0);
        for (int i = 0; i < 20; ++i)
            wheel(overRow, QPoint(0, -120));
        const qreal end = scroller->property("contentWidth").toReal() - scroller->width();
        QCOMPARE(scroller->property("contentX").toReal(), end); // stops at the last pill
        QVERIFY(warm->mapToItem(scroller, QPointF(warm->width(), 0)).x() <=
                scroller->width() + 0.5);
        wheel(overRow, QPoint(0, 120 * 30));
        QCOMPARE(scroller->property("contentX").toReal(), 0.0);
    }

    // The box shows the start of a selection of any length and cuts it at four lines.
    void hugeSelectionShowsItsStart()
    {
        const QString huge = QStringLiteral("0123456789 ").repeated(16 * 1024 * 1024 / 11);
        QVERIFY(open(huge));
        QQuickItem* text = item(QStringLiteral("originalText"));
        QVERIFY(text);
        const QString shown = text->property("text").toString();
        QCOMPARE(shown.size(), qsizetype(PopupViewModel::excerptLength));
        QVERIFY(huge.startsWith(shown));
        QCOMPARE(text->property("lineCount").toInt(), 4);
        QVERIFY(text->property("truncated").toBool());
        // Too long to send: the popup says so instead of starting a rewrite.
        QVERIFY(scripted->requests.isEmpty());
        QCOMPARE(vm->state(), PopupViewModel::State::Error);
        QCOMPARE(item(QStringLiteral("errorText"))->property("text").toString(),
                 PopupViewModel::tooLongMessage());
        QVERIFY(view->grabWindow().save(
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/popup-too-long.png")));
    }
};

QTEST_MAIN(TestPopupInput)
#include "tst_popupinput.moc"
