// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The onboarding view in a window of its own, against the fakes: what its view tests share.
// A test class derives from QObject and from this.

#include "app/GlobalShortcut.h"
#include "onboarding/OnboardingViewModel.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/Polling.h"
#include "support/QuickItems.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Step = OnboardingViewModel::OnboardingStep;

// Waits for the screen of the current step to stand alone and still; stops the test if not.
#define SETTLE()                                                                                   \
    do {                                                                                           \
        settle();                                                                                  \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)
#define GO(...)                                                                                    \
    do {                                                                                           \
        go(__VA_ARGS__);                                                                           \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)

namespace onboardingview {

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    const QList<QQuickItem*> found =
        root ? testsupport::itemsNamed(root, name) : QList<QQuickItem*>();
    return found.isEmpty() ? nullptr : found.first();
}

// Every string a QML object exposes (properties, accessible names), for leak checks.
void strings(QObject* object, QStringList& out)
{
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.typeId() == QMetaType::QString)
            out.append(property.read(object).toString());
    }
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
            out.append(a->text(QAccessible::Name));
            out.append(a->text(QAccessible::Description));
            out.append(a->text(QAccessible::Value));
        }
        for (QQuickItem* child : item->childItems())
            strings(child, out);
    }
    for (QObject* child : object->children())
        if (!qobject_cast<QQuickItem*>(child))
            strings(child, out);
}

} // namespace onboardingview

using namespace onboardingview;
using testsupport::darkPalette;
using testsupport::shown;

class OnboardingViewHarness {
protected:
    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<GlobalShortcut> shortcut;
    std::unique_ptr<OnboardingViewModel> vm;
    std::unique_ptr<QQuickView> view;
    int completions = 0;

    bool open(const QString& storedToken = QString())
    {
        static int n = 0;
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("v%1.conf").arg(++n)),
                                        QSettings::IniFormat),
            &fp->credentials);
        if (!storedToken.isEmpty())
            store->setApiKey(storedToken);
        vm = std::make_unique<OnboardingViewModel>(*store, fp->mainQueue, fp->pasteboard,
                                                   [this] { ++completions; });
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(640, 480);
        shortcut = std::make_unique<GlobalShortcut>(*store, platform::current());
        view->setInitialProperties(
            {{QStringLiteral("vm"), QVariant::fromValue(vm.get())},
             {QStringLiteral("shortcut"), QVariant::fromValue(shortcut.get())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/OnboardingView.qml")));
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError& e : view->errors())
                qWarning() << e.toString();
            return false;
        }
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    QQuickItem* root() const { return view->rootObject(); }
    QQuickItem* screen() const { return root()->property("currentScreen").value<QQuickItem*>(); }
    QQuickItem* item(const QString& name) const { return findItem(screen(), name); }
    QQuickItem* headerItem(const QString& name) const
    {
        return findItem(findItem(root(), QStringLiteral("header")), name);
    }
    QVariant evaluate(const QString& expression) const
    {
        QQmlExpression expr(qmlContext(root()), root(), expression);
        return expr.evaluate();
    }
    // Colours as 8-bit RGBA, the way they are drawn.
    QRgb theme(const char* name) const
    {
        return evaluate(QStringLiteral("Theme.") + QLatin1String(name)).value<QColor>().rgba();
    }
    QRgb themeAlpha(const char* name, double alpha) const
    {
        QColor c = evaluate(QStringLiteral("Theme.") + QLatin1String(name)).value<QColor>();
        c.setAlphaF(c.alphaF() * alpha);
        return c.rgba();
    }
    static QRgb colorOf(QObject* object, const char* property = "color")
    {
        return object->property(property).value<QColor>().rgba();
    }

    // The current step's screen alone on screen, in place, its entrance over.
    // still: within a fraction of a pixel, which is enough to press and read; a screenshot
    // waits for the springs to come to rest.
    void settle(bool atRest = false)
    {
        QQuickItem* area = findItem(root(), QStringLiteral("stepArea"));
        QTRY_COMPARE_WITH_TIMEOUT(area->childItems().size(), 1, 5000);
        QQuickItem* slot = area->childItems().first();
        const double pixels = atRest ? 0.01 : 0.5;
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(slot->x()) < pixels && slot->opacity() > 1 - pixels / 50,
                                 5000);
        QQuickItem* s = screen();
        const char* progress =
            s->property("appearProgress").isValid() ? "appearProgress" : "checkScale";
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(s->property(progress).toReal() - 1) < pixels / 50, 5000);
    }
    void go(int steps, bool atRest = false)
    {
        for (int i = 0; i < steps; ++i)
            vm->advance();
        settle(atRest);
    }
    void typeText(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }

    void click(QQuickItem* target)
    {
        QVERIFY(target);
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void hover(QQuickItem* target)
    {
        // From somewhere else first: a move to where the pointer already is sends no event.
        QTest::mouseMove(view.get(), QPoint(1, 1));
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseMove(view.get(), centre.toPoint());
    }

    void setUpCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QDir().mkpath(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots"));
    }
    void setUp()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        completions = 0;
    }
    void tearDown()
    {
        view.reset();
        vm.reset();
        shortcut.reset();
        store.reset();
        fp.reset();
    }
};
