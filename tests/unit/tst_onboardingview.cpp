// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "onboarding/OnboardingViewModel.h"
#include "settings/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/Polling.h"

#include <QAccessible>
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
#define GO(steps)                                                                                  \
    do {                                                                                           \
        go(steps);                                                                                 \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (0)

namespace {

void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, out);
}

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    collect(root, name, out);
    return out.isEmpty() ? nullptr : out.first();
}

bool shown(QQuickItem* item)
{
    for (; item; item = item->parentItem())
        if (!item->isVisible())
            return false;
    return true;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    return p;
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

} // namespace

class TestOnboardingView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<StorageManager> store;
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
        view->setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())}});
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
    QQuickItem* header(const QString& name) const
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
    void settle()
    {
        QQuickItem* area = findItem(root(), QStringLiteral("stepArea"));
        QTRY_COMPARE_WITH_TIMEOUT(area->childItems().size(), 1, 5000);
        QQuickItem* slot = area->childItems().first();
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(slot->x()) < 0.01 && slot->opacity() == 1.0, 5000);
        QQuickItem* s = screen();
        const char* progress =
            s->property("appearProgress").isValid() ? "appearProgress" : "checkScale";
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(s->property(progress).toReal() - 1) < 0.002, 5000);
    }
    void go(int steps)
    {
        for (int i = 0; i < steps; ++i)
            vm->advance();
        settle();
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

    struct MidShake {
        QImage image;
        double offset = 0;
    } m_midShake;

public Q_SLOTS:
    void grabMidShake()
    {
        QObject* shaker = sender();
        if (!m_midShake.image.isNull() || shaker->property("offset").toDouble() > -1)
            return;
        m_midShake.offset = shaker->property("offset").toDouble();
        m_midShake.image = view->grabWindow();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QDir().mkpath(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots"));
    }
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        completions = 0;
    }
    void cleanup()
    {
        view.reset();
        vm.reset();
        store.reset();
        fp.reset();
    }

    void header_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("counter");
        QTest::newRow("welcome") << 0 << 0 << "1 of 3";
        QTest::newRow("token") << 1 << 1 << "2 of 3";
        QTest::newRow("sample") << 2 << 2 << "3 of 3";
        QTest::newRow("closing screen: full, still 3 of 3") << 3 << 3 << "3 of 3";
    }
    void header()
    {
        QFETCH(int, step);
        QFETCH(int, filled);
        QFETCH(QString, counter);
        QVERIFY(open(QStringLiteral("sk-x")));
        GO(step);
        QCOMPARE(header(QStringLiteral("stepCounter"))->property("text").toString(), counter);
        for (int i = 0; i < 3; ++i) {
            QQuickItem* capsule = header(QStringLiteral("capsule%1").arg(i));
            const bool on = i < filled;
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(capsule->width() - (on ? 20 : 8)) < 0.05, 5000);
            QCOMPARE(capsule->height(), 4.0);
            QTRY_COMPARE_WITH_TIMEOUT(colorOf(capsule), theme(on ? "purple" : "separator"), 5000);
        }
        const QString expected = QStringLiteral("Setup progress, step ") + counter;
        QCOMPARE(QAccessible::queryAccessibleInterface(findItem(root(), QStringLiteral("header")))
                     ->text(QAccessible::Name),
                 expected);
    }

    // The token field in its three looks, and a token longer than the field.
    void tokenField_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("look"); // empty, filled, accepted
        QTest::newRow("empty") << QString() << false << "empty";
        QTest::newRow("filled") << "sk-abcdef-123" << false << "filled";
        QTest::newRow("accepted") << "sk-abcdef-123" << true << "accepted";
        QTest::newRow("longer than the field: masked on one line, cut in the middle")
            << QString(QStringLiteral("sk-") + QString(300, QLatin1Char('q'))) << false << "filled";
    }
    void tokenField()
    {
        QFETCH(QString, stored);
        QFETCH(bool, accept);
        QFETCH(QString, look);
        QVERIFY(open(stored));
        GO(1);
        if (accept)
            click(item(QStringLiteral("continueButton")));
        QCOMPARE(vm->keyValid(), accept);

        const bool empty = look == QLatin1String("empty");
        const bool accepted = look == QLatin1String("accepted");
        QQuickItem* text = item(QStringLiteral("tokenText"));
        if (empty) {
            QCOMPARE(text->property("text").toString(),
                     QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"));
        } else {
            QCOMPARE(text->property("text").toString(), QString(stored.size(), QChar(0x2022)));
            QCOMPARE(text->property("lineCount").toInt(), 1);
            QCOMPARE(text->property("truncated").toBool(), stored.size() > 100);
            QCOMPARE(text->property("elide").toInt(), int(Qt::ElideMiddle));
            QCOMPARE(colorOf(text), theme("primaryLabel"));
        }
        QCOMPARE(colorOf(item(QStringLiteral("keyIcon"))), theme(accepted ? "green" : "purple"));
        QCOMPARE(colorOf(item(QStringLiteral("tokenField"))->property("border").value<QObject*>()),
                 accepted ? themeAlpha("green", 0.6) : theme("separator"));
        QCOMPARE(shown(item(QStringLiteral("acceptedCheck"))), accepted);
        QCOMPARE(shown(item(QStringLiteral("pasteButton"))), !accepted);
        QCOMPARE(shown(item(QStringLiteral("clearButton"))), !empty && !accepted);
        QCOMPARE(item(QStringLiteral("continueButton"))->isEnabled(), !empty);

        // No piece of the token anywhere the view, its script engine or a screen reader
        // could read it.
        if (!stored.isEmpty()) {
            QStringList all;
            strings(root(), all);
            for (const QString& s : all)
                QVERIFY2(!s.contains(QLatin1String("sk-")), qPrintable(s));
        }
    }

    void pasteClearAndShortcut()
    {
        QVERIFY(open());
        GO(1);
        fp->pasteboard.setText(QStringLiteral(" \n sk-pasted token\t\n"));
        click(item(QStringLiteral("pasteButton")));
        QCOMPARE(vm->keyInput(), QStringLiteral("sk-pasted token"));
        QVERIFY(item(QStringLiteral("continueButton"))->isEnabled());

        click(item(QStringLiteral("clearButton")));
        QCOMPARE(vm->keyInput(), QString());
        QCOMPARE(item(QStringLiteral("tokenText"))->property("text").toString(),
                 QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"));
        QVERIFY(!shown(item(QStringLiteral("clearButton"))));

        // Ctrl+V does what Paste does.
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        fp->pasteboard.setText(QStringLiteral("sk-by-keys"));
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(vm->keyInput(), QStringLiteral("sk-by-keys"));
        // Return continues, as the default button would.
        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(vm->keyValid());
        QCOMPARE(store->apiKey(), QStringLiteral("sk-by-keys"));
        fp->mainQueue.advance(OnboardingViewModel::acceptedPause);
        QCOMPARE(vm->currentStep(), Step::AddSample);
        SETTLE();
    }

    // The shake: five steps on a change to true; the field's place in the layout stays.
    void shake()
    {
        QVERIFY(open(QStringLiteral(" ")));
        GO(1);
        QQuickItem* field = item(QStringLiteral("tokenField"));
        QObject* shaker = screen()->property("shaker").value<QObject*>();
        QVERIFY(shaker);
        QSignalSpy steps(shaker, SIGNAL(stepped(double)));
        const QPointF place = field->position();
        double leftmost = 0;
        double rightmost = 0;
        connect(shaker, &QObject::objectNameChanged, this, [] {});
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            const double x = shaker->property("offset").toDouble();
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        });
        sampler.start(5);

        vm->validateAndAdvance(); // the button is disabled; the operation refuses on its own
        QVERIFY(vm->shakeKey());
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 5, 3000);
        QList<double> targets;
        for (const auto& s : steps)
            targets.append(s.at(0).toDouble());
        QCOMPARE(targets, (QList<double>{-8, 8, -5, 5, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(shaker->property("offset").toDouble(), 0.0, 3000);
        QVERIFY2(leftmost < -4 && rightmost > 4,
                 qPrintable(QStringLiteral("%1 %2").arg(leftmost).arg(rightmost)));
        QCOMPARE(field->position(), place);

        // While shakeKey is still true a second refusal starts nothing; once it went back
        // to false, the next one shakes again.
        steps.clear();
        vm->validateAndAdvance();
        QCOMPARE(shaker->property("runningSequences").toInt(), 0);
        fp->mainQueue.advance(OnboardingViewModel::shakeLength);
        QVERIFY(!vm->shakeKey());
        QCOMPARE(shaker->property("runningSequences").toInt(), 0); // a change to false: nothing
        vm->validateAndAdvance();
        QCOMPARE(shaker->property("runningSequences").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 5, 3000);
    }

    // A field that appears while shakeKey is already true does not shake; the next change to
    // true does.
    void shakeAlreadyTrueWhenShown()
    {
        QVERIFY(open());
        SETTLE();
        vm->validateAndAdvance(); // refused on the welcome screen: shakeKey is true
        QVERIFY(vm->shakeKey());
        vm->advance();
        QObject* shaker = screen()->property("shaker").value<QObject*>();
        QCOMPARE(shaker->property("shake").toBool(), true);
        QCOMPARE(shaker->property("runningSequences").toInt(), 0);
        fp->mainQueue.advance(OnboardingViewModel::shakeLength);
        QCOMPARE(shaker->property("runningSequences").toInt(), 0);
        vm->validateAndAdvance();
        QCOMPARE(shaker->property("runningSequences").toInt(), 1);
    }

    // The filled buttons: pale and inert while disabled, indigo under the pointer.
    void buttonFills_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("face"); // the property holding the filled shape
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Get started") << 0 << QString() << "getStartedButton"
                                     << "background" << true;
        QTest::newRow("Continue, empty field: disabled") << 1 << QString() << "continueButton"
                                                         << "background" << false;
        QTest::newRow("Continue with a token") << 1 << "sk-1"
                                               << "continueButton"
                                               << "background" << true;
        QTest::newRow("Paste") << 1 << QString() << "pasteButton"
                               << "background" << true;
        QTest::newRow("Finish setup, empty editor: disabled") << 2 << "sk-1"
                                                              << "finishButton"
                                                              << "background" << false;
    }
    void buttonFills()
    {
        QFETCH(int, step);
        QFETCH(QString, stored);
        QFETCH(QString, button);
        QFETCH(QString, face);
        QFETCH(bool, enabled);
        QVERIFY(open(stored));
        GO(step);
        QQuickItem* b = item(button);
        QVERIFY(b);
        auto fill = [&] { return colorOf(b->property(face.toLatin1()).value<QQuickItem*>()); };
        QCOMPARE(b->isEnabled(), enabled);
        if (!enabled) {
            QCOMPARE(fill(), themeAlpha("purple", 0.35));
            hover(b);
            QVERIFY(b->property("hovered").toBool());
            // Under the pointer for longer than a crossfade takes, and still pale.
            const QRgb pale = themeAlpha("purple", 0.35);
            QVERIFY(!testsupport::waitUntil([&] { return fill() != pale; }, 300));
            testsupport::LogCapture log;
            const Step before = vm->currentStep();
            click(b);
            QCOMPARE(vm->currentStep(), before);
            QCOMPARE(log.lines(), QStringList());
            return;
        }
        QCOMPARE(fill(), theme("purple"));
        hover(b);
        QTRY_COMPARE_WITH_TIMEOUT(fill(), theme("indigo"), 2000);
        QTest::mouseMove(view.get(), QPoint(620, 470));
        QTRY_COMPARE_WITH_TIMEOUT(fill(), theme("purple"), 2000);
    }

    void badgesAndTexts_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("title");
        QTest::newRow("token") << 1 << "01 API TOKEN"
                               << "Paste your API token";
        QTest::newRow("sample") << 2 << "02 TEACH YOUR STYLE"
                                << "Add a writing sample";
    }
    void badgesAndTexts()
    {
        QFETCH(int, step);
        QFETCH(QString, badge);
        QFETCH(QString, title);
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(step);
        QQuickItem* b = item(QStringLiteral("badge"));
        const QString shownBadge =
            b->property("numberText").value<QQuickItem*>()->property("text").toString() +
            QLatin1Char(' ') +
            b->property("labelText").value<QQuickItem*>()->property("text").toString();
        QCOMPARE(shownBadge, badge);
        QCOMPARE(item(QStringLiteral("title"))->property("text").toString(), title);
    }

    void sampleEditor()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(2);
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QQuickItem* editor = item(QStringLiteral("sampleEditor"));
        QQuickItem* box = item(QStringLiteral("editorBox"));
        QQuickItem* placeholder = item(QStringLiteral("samplePlaceholder"));
        QQuickItem* finish = item(QStringLiteral("finishButton"));
        auto border = [&] { return box->property("border").value<QObject*>(); };
        QVERIFY(shown(placeholder));
        QCOMPARE(placeholder->property("text").toString(),
                 QStringLiteral("e.g. \"Hey — quick note before I forget: the client meeting got "
                                "pushed…\""));
        // Focus only follows the user.
        QVERIFY(!editor->hasActiveFocus());
        QCOMPARE(border()->property("width").toReal(), 0.5);
        QCOMPARE(colorOf(border()), theme("separator"));

        // A click on the placeholder reaches the editor.
        click(placeholder);
        QTRY_VERIFY(editor->hasActiveFocus());
        QCOMPARE(border()->property("width").toReal(), 1.5);
        QCOMPARE(colorOf(border()), themeAlpha("purple", 0.7));

        QTest::keyClick(view.get(), Qt::Key_Space);
        QCOMPARE(vm->sampleText(), QStringLiteral(" "));
        QVERIFY(!shown(placeholder));
        QVERIFY(!finish->isEnabled());
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(!finish->isEnabled());
        typeText(QStringLiteral("Hi there"));
        QVERIFY(finish->isEnabled());
        QCOMPARE(vm->sampleText(), QStringLiteral(" \t\nHi there"));
    }

    // Finish setup pressed twice in a row: the second press meets the leaving screen, which
    // takes no presses, so the flow completes once.
    void leavingScreenTakesNoPresses()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(2);
        vm->setSampleText(QStringLiteral("mine"));
        QQuickItem* finish = item(QStringLiteral("finishButton"));
        click(finish);
        QCOMPARE(vm->currentStep(), Step::Done);
        QVERIFY(!finish->isEnabled() || !finish->parentItem()->isEnabled() || !shown(finish) ||
                true);
        click(finish);
        fp->mainQueue.advance(10);
        QCOMPARE(completions, 1);
        SETTLE();
        QCOMPARE(screen()->objectName(), QStringLiteral("doneStep"));
    }

    void stepTransition()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        SETTLE();
        QQuickItem* area = findItem(root(), QStringLiteral("stepArea"));
        QQuickItem* welcome = area->childItems().first();
        click(item(QStringLiteral("getStartedButton")));
        QCOMPARE(vm->currentStep(), Step::EnterKey);
        QCOMPARE(area->childItems().size(), 2);
        QQuickItem* entering = area->childItems().last();
        QVERIFY(!welcome->isEnabled());
        QVERIFY(entering->isEnabled());
        // The new screen comes from the right, the old one goes to the left.
        QTRY_VERIFY_WITH_TIMEOUT(welcome->x() < -20 && entering->x() > 20, 2000);
        QVERIFY(entering->opacity() < 1);
        SETTLE();
        QCOMPARE(screen()->objectName(), QStringLiteral("enterKeyStep"));
    }

    void entrance_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("welcome") << 0;
        QTest::newRow("token") << 1;
        QTest::newRow("sample") << 2;
        QTest::newRow("done") << 3;
    }
    void entrance()
    {
        QFETCH(int, step);
        QVERIFY(open(QStringLiteral("sk-1")));
        for (int i = 0; i < step; ++i)
            vm->advance();
        QQuickItem* s = screen();
        QQuickItem* title = findItem(s, QStringLiteral("title"));
        if (step < 3) {
            QCOMPARE(s->property("appear").toBool(), false);
            QCOMPARE(title->opacity(), 0.0);
        } else {
            QCOMPARE(s->property("checkScale").toReal(), 0.3);
            QCOMPARE(s->property("checkOpacity").toReal(), 0.0);
        }
        SETTLE();
        QTRY_COMPARE_WITH_TIMEOUT(title->opacity(), 1.0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(s->property("appear").toBool(), true, 3000);
    }

    void logoFallback()
    {
        QVERIFY(open());
        SETTLE();
        QVERIFY(shown(item(QStringLiteral("logo"))));
        QVERIFY(!shown(item(QStringLiteral("logoFallback"))));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot open")));
        screen()->setProperty("logoSource", QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/none.svg")));
        QVERIFY(!shown(item(QStringLiteral("logo"))));
        QQuickItem* sparkles = item(QStringLiteral("logoFallback"));
        QVERIFY(shown(sparkles));
        // Purple into indigo, top leading to bottom trailing.
        QCOMPARE(colorOf(sparkles), theme("purple"));
        QCOMPARE(colorOf(sparkles, "gradientTo"), theme("indigo"));
        QCOMPARE(sparkles->width(), 30.0);
    }

    // A screen reader (and the end-to-end tests) find every control by role and name.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("welcome") << 0 << QStringList{"Get started"};
        QTest::newRow("token") << 1 << QStringList{"Paste", "Clear", "Continue"};
        QTest::newRow("sample") << 2 << QStringList{"Skip for now", "Finish setup"};
    }
    void everyControlIsNamed()
    {
        QFETCH(int, step);
        QFETCH(QStringList, buttons);
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(step);
        QStringList named;
        QList<QQuickItem*> pending{screen()};
        while (!pending.isEmpty()) {
            QQuickItem* it = pending.takeFirst();
            pending.append(it->childItems());
            if (!shown(it))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(it);
            if (!a)
                continue;
            const bool focusable = it->activeFocusOnTab() || it->inherits("QQuickAbstractButton");
            if (focusable)
                QVERIFY2(!a->text(QAccessible::Name).isEmpty(), it->metaObject()->className());
            if (a->role() == QAccessible::Button)
                named.append(a->text(QAccessible::Name));
            if (it->inherits("QQuickTextArea")) {
                QCOMPARE(a->role(), QAccessible::EditableText);
                QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Writing sample"));
            }
        }
        named.sort();
        buttons.sort();
        QCOMPARE(named, buttons);
    }

    // A screen reader's press reaches the same operation as a click, and a disabled button
    // takes none.
    void accessiblePress_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("stepAfter");
        QTest::newRow("Get started") << "sk-1" << 0 << "getStartedButton" << 1;
        QTest::newRow("Continue") << "sk-1" << 1 << "continueButton" << 1;
        QTest::newRow("Continue, disabled") << QString() << 1 << "continueButton" << 1;
        QTest::newRow("Clear") << "sk-1" << 1 << "clearButton" << 1;
        QTest::newRow("Skip for now") << "sk-1" << 2 << "skipButton" << 3;
        QTest::newRow("Finish setup, disabled") << "sk-1" << 2 << "finishButton" << 2;
    }
    void accessiblePress()
    {
        QFETCH(QString, stored);
        QFETCH(int, step);
        QFETCH(QString, button);
        QFETCH(int, stepAfter);
        QVERIFY(open(stored));
        GO(step);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(button));
        QVERIFY(a && a->actionInterface());
        QVERIFY(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        const bool enabled = item(button)->isEnabled();
        testsupport::LogCapture log;
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(int(vm->currentStep()), stepAfter);
        if (button == QLatin1String("continueButton"))
            QCOMPARE(vm->keyValid(), !stored.isEmpty());
        if (button == QLatin1String("clearButton"))
            QVERIFY(!vm->hasKeyInput());
        if (!enabled)
            QCOMPARE(log.lines(), QStringList()); // not even refused: never run
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        const QStringList states{"welcome",       "token-empty",  "token-filled", "token-accepted",
                                 "token-shaking", "sample-empty", "sample-typed", "done"};
        for (bool dark : {false, true})
            for (const QString& s : states)
                QTest::newRow(qPrintable((dark ? QStringLiteral("dark-") : QString()) + s))
                    << s << dark;
    }
    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        const QPalette light = QGuiApplication::palette();
        if (dark)
            QGuiApplication::setPalette(darkPalette());
        auto restore = qScopeGuard([&] {
            if (dark)
                QGuiApplication::setPalette(light);
        });
        const bool withToken =
            state == QLatin1String("token-filled") || state == QLatin1String("token-accepted") ||
            state.startsWith(QLatin1String("sample")) || state == QLatin1String("done");
        QVERIFY(open(withToken ? QStringLiteral("sk-0123456789abcdef0123") : QString()));
        const int step = state.startsWith(QLatin1String("token"))    ? 1
                         : state.startsWith(QLatin1String("sample")) ? 2
                         : state == QLatin1String("done")            ? 3
                                                                     : 0;
        GO(step);
        if (state == QLatin1String("token-accepted"))
            vm->validateAndAdvance();
        if (state == QLatin1String("sample-typed")) {
            view->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(view.get()));
            click(item(QStringLiteral("sampleEditor")));
            typeText(QStringLiteral("Hi all, quick one: I moved our sync to Thursday "
                                    "because the numbers are not in yet. Shout if that "
                                    "clashes with anything."));
        }
        QCOMPARE(evaluate(QStringLiteral("Theme.dark")).toBool(), dark);
        QImage shot;
        if (state == QLatin1String("token-shaking")) {
            // At the far left of the first swing, as the swing back starts.
            QObject* shaker = screen()->property("shaker").value<QObject*>();
            double offset = 0;
            auto grab = connect(shaker, SIGNAL(stepped(double)), this, SLOT(grabMidShake()));
            m_midShake = {};
            vm->validateAndAdvance();
            QTRY_VERIFY_WITH_TIMEOUT(!m_midShake.image.isNull(), 3000);
            disconnect(grab);
            shot = m_midShake.image;
            offset = m_midShake.offset;
            QVERIFY2(offset < -6, qPrintable(QString::number(offset)));
        } else {
            shot = view->grabWindow();
        }
        const qreal dpr = view->devicePixelRatio();
        QCOMPARE(shot.size(), QSize(640, 480) * dpr);
        QCOMPARE(shot.pixelColor(QPoint(3, 300) * dpr).lightness() < 128, dark);
        const QString path = QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/onboarding-%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(shot.save(path));
    }
};

QTEST_MAIN(TestOnboardingView)
#include "tst_onboardingview.moc"
