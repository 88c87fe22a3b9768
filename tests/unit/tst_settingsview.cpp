// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The settings page driven through its QML items, over its model and the fakes: what it
// shows for each state of the store and the update service, and what each control writes.

#include "app/GlobalShortcut.h"
#include "settings/SettingsViewModel.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/QuickItems.h"
#include "support/ScriptedTransport.h"
#include "support/ToneChoices.h"
#include "update/UpdateService.h"
#include "views/settings/SecretFieldAccessible.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testsupport::ScriptedTransport;
using testsupport::shown;

namespace {

const QByteArray newerRelease =
    R"({"success":true,"data":{"current_version":"9.0","download_url":"https://quorvel.app/dl",)"
    R"("release_notes":"Faster popups, a calmer tray icon and fixes for pasting into terminals )"
    R"(and older GTK programs.","force_update":false,"minimum_supported_version":"0"}})";
const QByteArray sameRelease =
    R"({"success":true,"data":{"current_version":"0.0.1","download_url":"https://quorvel.app/dl",)"
    R"("release_notes":"","force_update":false,"minimum_supported_version":"0"}})";

const QStringList fiveSamples{
    QStringLiteral("Hey! Quick one: can we move Thursday's call to 3pm? Something came up."),
    QStringLiteral("Thanks so much for the notes, really helpful. I'll fold them in tonight."),
    QStringLiteral("Honestly I think we're overthinking this. Ship it and see what breaks."),
    QStringLiteral("Sorry for the slow reply, it's been a week. Yes, count me in for Friday."),
    QStringLiteral("Love this. Small thing: the second chart needs a label, otherwise 👍"),
};

// Every accessible object below one, as (role, name).
void accessibleTree(QAccessibleInterface* node, QList<std::pair<QAccessible::Role, QString>>& out)
{
    if (!node)
        return;
    if (node->state().invisible)
        return;
    out.append({node->role(), node->text(QAccessible::Name)});
    for (int i = 0; i < node->childCount(); ++i)
        accessibleTree(node->child(i), out);
}

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<ScriptedTransport> transport;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<SettingsViewModel> vm;
    std::unique_ptr<GlobalShortcut> shortcut;
    std::unique_ptr<QQuickView> view;
    int closes = 0;
    QDateTime now;

    bool open(const QStringList& samples = {}, const QString& token = QString())
    {
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_path, QSettings::IniFormat), &fp->credentials,
            QStringLiteral("http://127.0.0.1:9/v1"));
        store->setExamples(samples);
        store->setApiKey(token);
        updates = std::make_unique<UpdateService>(UpdateService::Dependencies{
            *store, *transport, fp->mainQueue, fp->workspace, fp->alert,
            platform::BundleInfo{{{QLatin1String(platform::BundleInfo::versionKey), "1.0"}}},
            [this] { return now; }});
        vm = std::make_unique<SettingsViewModel>(*store, *updates, fp->pasteboard, fp->mainQueue);
        vm->setCloseHandler([this] { ++closes; });
        fp->keyboardTap.setStatus({platform::ShortcutStatus::State::Bound, {}, {}, {}});
        shortcut = std::make_unique<GlobalShortcut>(*store, platform::current());
        settings::installSecretFieldAccessibility();
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(480, 580);
        view->setInitialProperties(
            {{QStringLiteral("vm"), QVariant::fromValue(vm.get())},
             {QStringLiteral("shortcut"), QVariant::fromValue(shortcut.get())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/SettingsView.qml")));
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError& e : view->errors())
                qWarning() << e.toString();
            return false;
        }
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    QQuickItem* item(const QString& name) const
    {
        const QList<QQuickItem*> found = testsupport::itemsNamed(view->rootObject(), name);
        return found.isEmpty() ? nullptr : found.first();
    }
    bool isShown(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i && shown(i);
    }
    int rows() const
    {
        int n = 0;
        while (item(QStringLiteral("sampleRow_%1").arg(n)))
            ++n;
        return n;
    }
    QString textOf(const QString& name) const { return item(name)->property("text").toString(); }
    QVariant evaluate(const QString& expression) const
    {
        QQmlExpression expr(qmlContext(view->rootObject()), view->rootObject(), expression);
        return expr.evaluate();
    }
    // Brings the item into the visible part of the page, then clicks its middle.
    void click(const QString& name)
    {
        nextFrame(); // rows added or removed are laid out before a frame is drawn
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name));
        scrollTo(target);
        nextFrame(); // the scrolled page is laid out
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    void nextFrame()
    {
        QSignalSpy frame(view.get(), &QQuickWindow::frameSwapped);
        view->update();
        QVERIFY(frame.wait(2000));
    }
    void scrollTo(QQuickItem* target)
    {
        QQuickItem* area = item(QStringLiteral("scrollArea"));
        const QPointF inPage =
            target->mapToItem(area->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        const qreal maxY =
            qMax<qreal>(0, area->property("contentHeight").toReal() - area->height());
        area->setProperty("contentY", qBound<qreal>(0, inPage.y() - area->height() / 3, maxY));
    }
    void focusAndType(const QString& name, const QString& text)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name));
        target->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        typeText(text);
    }
    void typeText(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
    }
    bool activate()
    {
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get());
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), Qt::Key(key), modifiers);
    }
    // What has the keyboard focus, by the name a screen reader reads.
    QString focusedName() const { return testsupport::focusedName(view.get()); }
    // The focus shows: a button's ring, or the accent outline of the box a field sits in.
    static bool focusShown(QQuickItem* focused)
    {
        const QList<QQuickItem*> rings =
            testsupport::itemsNamed(focused, QStringLiteral("focusRing"));
        if (!rings.isEmpty())
            return shown(rings.first());
        for (QQuickItem* box = focused->parentItem(); box; box = box->parentItem())
            if (const auto* border = box->property("border").value<QObject*>())
                return border->property("width").toReal() == 1.5;
        return false;
    }
    // Wholly inside the visible part of the page, unless it is outside the page.
    bool inView(QQuickItem* target) const
    {
        QQuickItem* area = item(QStringLiteral("scrollArea"));
        if (!area->isAncestorOf(target))
            return true;
        const QRectF r = target->mapRectToItem(area, target->boundingRect());
        return r.top() >= -0.5 && r.bottom() <= area->height() + 0.5;
    }
    QQuickItem* menuEntry(const QString& name) const
    {
        for (QQuickItem* entry : testsupport::itemsNamed(view->contentItem(), name))
            if (shown(entry))
                return entry;
        return nullptr;
    }
    // The open menu's entries, "+" after those that apply, "-" after the others.
    QString menuEntries() const
    {
        QStringList entries;
        for (const char* name : {"undoEntry", "redoEntry", "cutEntry", "copyEntry", "pasteEntry",
                                 "deleteEntry", "selectAllEntry", "clearEntry"})
            if (QQuickItem* entry = menuEntry(QLatin1String(name)))
                entries << entry->property("text").toString() +
                               QLatin1String(entry->isEnabled() ? "+" : "-");
        return entries.join(QLatin1Char(' '));
    }
    // Down through the open menu to the entry of that name, then Return.
    void choose(const QString& entry)
    {
        for (int i = 0; i < 10 && focusedName() != entry; ++i)
            press(Qt::Key_Down);
        QCOMPARE(focusedName(), entry);
        press(Qt::Key_Return);
    }

    QVariant onDisk(const char* key) const
    {
        QSettings fresh(m_path, QSettings::IniFormat);
        return fresh.value(QLatin1String(key));
    }
    QString saveShot(const QString& name)
    {
        // Painted symbols draw on the next frame; let one pass.
        QTest::qWait(50);
        const QImage shot = view->grabWindow();
        const QString path =
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/settings-%1.png").arg(name);
        return shot.save(path) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Dates below are shown in local time: fix the zone for the expected texts.
        qputenv("TZ", "UTC");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QDir().mkpath(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots"));
    }
    void init()
    {
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("settings-%1.conf").arg(++n));
        fp = std::make_unique<testsupport::FakePlatform>();
        transport = std::make_unique<ScriptedTransport>();
        now = QDateTime(QDate(2026, 3, 5), QTime(14, 7), QTimeZone::utc());
        closes = 0;
    }
    void cleanup()
    {
        view.reset();
        vm.reset();
        shortcut.reset();
        updates.reset();
        transport.reset();
        store.reset();
        fp.reset();
        QLocale::setDefault(QLocale::c());
    }

    void emptyPage()
    {
        QVERIFY(open());
        QCOMPARE(rows(), 0);
        QVERIFY(isShown(QStringLiteral("samplesIntro")));
        QCOMPARE(textOf(QStringLiteral("samplesIntro")),
                 QStringLiteral("Paste examples of your writing. The more varied, the better."));
        QVERIFY(isShown(QStringLiteral("addSampleButton")));
        QVERIFY(isShown(QStringLiteral("pasteButton")));
        QVERIFY(!isShown(QStringLiteral("copyButton")));
        QVERIFY(!isShown(QStringLiteral("lastChecked")));
        QVERIFY(!isShown(QStringLiteral("updateBox")));
        QCOMPARE(textOf(QStringLiteral("checkButton")), QStringLiteral("Check for Updates"));
        QVERIFY(item(QStringLiteral("tokenField"))->property("echoMode").toInt() ==
                2); // TextInput.Password: masked
        QVERIFY(!saveShot(QStringLiteral("empty")).isEmpty());
    }

    void everyControlHasANameAndRole()
    {
        QVERIFY(open({QStringLiteral("one")}, QStringLiteral("tok")));
        QList<std::pair<QAccessible::Role, QString>> tree;
        accessibleTree(QAccessible::queryAccessibleInterface(view.get()), tree);
        QStringList buttons, editors, checkBoxes;
        for (const auto& [role, name] : tree) {
            if (role == QAccessible::Button || role == QAccessible::PushButton)
                buttons << name;
            else if (role == QAccessible::EditableText)
                editors << name;
            else if (role == QAccessible::CheckBox)
                checkBoxes << name;
        }
        QStringList toneButtons, toneSwitches;
        for (const char* tone : {"Natural", "Casual", "Professional", "Punchy", "Warm"}) {
            toneButtons << QStringLiteral("Move %1 up").arg(QLatin1String(tone))
                        << QStringLiteral("Move %1 down").arg(QLatin1String(tone));
            toneSwitches << QStringLiteral("Show %1").arg(QLatin1String(tone));
        }
        const QStringList expectedButtons =
            QStringList{"Paste token", "Copy token", "Remove sample 1", "Add sample"}
            << toneButtons << QStringList{"Add tone", "Check for Updates", "Change…", "Done"};
        QCOMPARE(buttons, expectedButtons);
        QCOMPARE(editors, (QStringList{"API token", "Writing sample 1"}));
        QCOMPARE(checkBoxes, toneSwitches << "Check for updates automatically");
        // Done is the default button, the one Return presses.
        QVERIFY(QAccessible::queryAccessibleInterface(item(QStringLiteral("doneButton")))
                    ->state()
                    .defaultButton);
        // The token field is a password field to assistive tools: they do not speak its text.
        QAccessibleInterface* token =
            QAccessible::queryAccessibleInterface(item(QStringLiteral("tokenField")));
        QVERIFY(token->state().passwordEdit);
        QVERIFY(token->state().editable);
        QCOMPARE(token->text(QAccessible::Value), QString(3, QChar(u'•')));
        QCOMPARE(token->textInterface()->text(0, 3), QString(3, QChar(u'•')));
        QCOMPARE(token->textInterface()->characterCount(), 3);
        QVERIFY(token->parent());
        QVERIFY(token->parent()->indexOfChild(token) >= 0); // reachable from its parent too
        QVERIFY(token->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::setFocusAction()));
        token->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QVERIFY(item(QStringLiteral("tokenField"))->hasActiveFocus());
        for (const QString& text :
             {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("H"),
              QStringLiteral("Changes save automatically"), QStringLiteral("— works system-wide")})
            QVERIFY2(std::any_of(tree.cbegin(), tree.cend(),
                                 [&](const auto& n) {
                                     return n.first == QAccessible::StaticText && n.second == text;
                                 }),
                     qPrintable(text));
    }

    // More than five stored samples are all shown and removable; "Add sample" only below five.
    void samplesBeyondFive()
    {
        QStringList seven;
        for (int i = 1; i <= 7; ++i)
            seven << QStringLiteral("sample %1").arg(i);
        QVERIFY(open(seven));
        QCOMPARE(rows(), 7);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(textOf(QStringLiteral("sampleEditor_%1").arg(i)), seven.at(i));
        QVERIFY(!isShown(QStringLiteral("addSampleButton")));

        click(QStringLiteral("removeButton_1")); // the second row
        QCOMPARE(store->examples(), (QStringList{"sample 1", "sample 3", "sample 4", "sample 5",
                                                 "sample 6", "sample 7"}));
        QCOMPARE(rows(), 6);
        QCOMPARE(textOf(QStringLiteral("sampleEditor_1")), QStringLiteral("sample 3"));
        QVERIFY(!isShown(QStringLiteral("addSampleButton")));
        click(QStringLiteral("removeButton_5")); // the last row
        QCOMPARE(rows(), 5);
        QVERIFY(!isShown(QStringLiteral("addSampleButton"))); // five: still none
        click(QStringLiteral("removeButton_0"));
        QCOMPARE(rows(), 4);
        QVERIFY(isShown(QStringLiteral("addSampleButton")));
        QCOMPARE(store->examples(), (QStringList{"sample 3", "sample 4", "sample 5", "sample 6"}));
        QTRY_COMPARE(onDisk(StorageManager::examplesKey).toStringList(), store->examples());
    }

    void fiveSamplesOfferNoMore()
    {
        QVERIFY(open(fiveSamples, QStringLiteral("sk-live-0123456789")));
        QCOMPARE(rows(), 5);
        QVERIFY(!isShown(QStringLiteral("addSampleButton")));
        QVERIFY(!saveShot(QStringLiteral("five-samples")).isEmpty());
        click(QStringLiteral("removeButton_4"));
        QVERIFY(isShown(QStringLiteral("addSampleButton")));
    }

    void addSampleStoresAnEmptyEntry()
    {
        QVERIFY(open({QStringLiteral("first")}));
        click(QStringLiteral("addSampleButton"));
        QCOMPARE(store->examples(), (QStringList{"first", ""}));
        QCOMPARE(rows(), 2);
        QCOMPARE(textOf(QStringLiteral("sampleEditor_1")), QString());
        QTRY_COMPARE(onDisk(StorageManager::examplesKey).toStringList(),
                     (QStringList{"first", ""}));
    }

    // Typing into a sample writes the whole list at once, and the editor keeps its focus.
    void editingASampleWritesThrough()
    {
        QVERIFY(open({QStringLiteral("one"), QStringLiteral("two")}));
        QQuickItem* editor = item(QStringLiteral("sampleEditor_1"));
        focusAndType(QStringLiteral("sampleEditor_1"), QStringLiteral(" more"));
        QCOMPARE(store->examples(), (QStringList{"one", "two more"}));
        QVERIFY(editor->hasActiveFocus());           // the row was not rebuilt under the cursor
        QTest::keyClick(view.get(), Qt::Key_Return); // a new line, not "Done"
        QCOMPARE(closes, 0);
        QCOMPARE(store->examples().at(1), QStringLiteral("two more\n"));
        QTRY_COMPARE(onDisk(StorageManager::examplesKey).toStringList(),
                     (QStringList{"one", "two more\n"}));
    }

    void paste_data()
    {
        QTest::addColumn<QVariant>("clipboard"); // invalid: no text on the clipboard
        QTest::addColumn<QString>("owner");      // answers at once, later, or never
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("logged");
        QTest::newRow("blanks and line breaks around it go")
            << QVariant(QStringLiteral("  \tsk-abc-123 \r\n")) << "at once"
            << "sk-abc-123"
            << "📋 [Settings] Pasted from clipboard";
        QTest::newRow("inner blanks stay") << QVariant(QStringLiteral(" a b ")) << "at once"
                                           << "a b"
                                           << "📋 [Settings] Pasted from clipboard";
        QTest::newRow("no-break spaces count as blanks")
            << QVariant(QStringLiteral("\u00a0sk-x\u2028")) << "at once"
            << "sk-x"
            << "📋 [Settings] Pasted from clipboard";
        QTest::newRow("whitespace only empties the token")
            << QVariant(QStringLiteral(" \n\t ")) << "at once"
            << ""
            << "📋 [Settings] Pasted from clipboard";
        QTest::newRow("no text on the clipboard") << QVariant() << "at once"
                                                  << "old-token"
                                                  << "📋 [Settings] No string content in clipboard";
        QTest::newRow("an owner that takes its time: pasted when it answers")
            << QVariant(QStringLiteral("sk-slow")) << "later"
            << "sk-slow"
            << "📋 [Settings] Pasted from clipboard";
        QTest::newRow("an owner that does not answer: said so")
            << QVariant(QStringLiteral("sk-never")) << "never"
            << "old-token"
            << "📋 [Settings] Clipboard read timed out: its owner did not answer";
    }
    void paste()
    {
        QFETCH(QVariant, clipboard);
        QFETCH(QString, owner);
        QFETCH(QString, stored);
        QFETCH(QString, logged);
        QVERIFY(open({}, QStringLiteral("old-token")));
        if (clipboard.isValid())
            fp->pasteboard.setText(clipboard.toString());
        else
            fp->pasteboard.externalSet({{{QStringLiteral("image/png"), QByteArray("png")}}, true});
        fp->pasteboard.holdReads = owner == QLatin1String("later");
        fp->pasteboard.readsTimeOut = owner == QLatin1String("never");
        testsupport::LogCapture log;
        click(QStringLiteral("pasteButton"));
        if (owner == QLatin1String("later")) {
            // The press has returned, and the page goes on, before the owner answers.
            QVERIFY2(store->apiKey() == QStringLiteral("old-token"), "pasted before the answer");
            QVERIFY(log.lines().isEmpty());
            QCOMPARE(fp->pasteboard.heldReads.size(), 1);
            fp->pasteboard.answerReads();
        }
        QVERIFY2(store->apiKey() == stored, "another token was stored");
        QCOMPARE(log.lines(), QStringList{logged});
        QCOMPARE(isShown(QStringLiteral("copyButton")), !stored.isEmpty());
        QVERIFY2(item(QStringLiteral("tokenField"))->property("text").toString() == stored,
                 "the field shows another token");
    }

    void typedTokenKeepsItsBlanks()
    {
        QVERIFY(open());
        QVERIFY(!isShown(QStringLiteral("copyButton")));
        focusAndType(QStringLiteral("tokenField"), QStringLiteral(" "));
        QVERIFY2(store->apiKey() == QStringLiteral(" "), "the typed blank was not stored");
        QVERIFY(isShown(QStringLiteral("copyButton"))); // from the first character on
        typeText(QStringLiteral("sk 1 "));
        QVERIFY2(store->apiKey() == QStringLiteral(" sk 1 "), "the token was not stored as typed");
        fp->mainQueue.advance(SettingsViewModel::keySettleSeconds);
        QVERIFY2(fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                     QStringLiteral(" sk 1 "),
                 "the keyring holds another token");
    }

    // A typed token reaches the keyring once the edit settles, in one write of the whole
    // token: when typing pauses, when the field loses the focus, when the window goes.
    void typedTokenIsWrittenOnceSettled_data()
    {
        QTest::addColumn<QString>("settles");
        QTest::newRow("typing pauses") << "pause";
        QTest::newRow("the field loses the focus") << "focus";
        // The window closing is its owner's to tell: tst_onboardingwindow.
    }
    void typedTokenIsWrittenOnceSettled()
    {
        QFETCH(QString, settles);
        QVERIFY(open({QStringLiteral("a sample")}));
        const QString token = QStringLiteral("sk-0123456789abcdefghijklmnopqrstuvwxyz0");
        QCOMPARE(token.size(), 40);
        focusAndType(QStringLiteral("tokenField"), token.left(20));
        // A pause shorter than the settling one, mid-token: nothing written yet.
        fp->mainQueue.advance(SettingsViewModel::keySettleSeconds - 0.1);
        typeText(token.mid(20));
        fp->mainQueue.advance(SettingsViewModel::keySettleSeconds - 0.1);
        QVERIFY(store->apiKey() == token);
        QCOMPARE(fp->credentials.writeCalls, 0);

        if (settles == QLatin1String("pause"))
            fp->mainQueue.advance(0.1);
        else
            item(QStringLiteral("sampleEditor_0"))->forceActiveFocus();
        QCOMPARE(fp->credentials.writeCalls, 1);
        QVERIFY2(fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                     token,
                 "the keyring holds another token");
        // Settled once: a pause or a focus change afterwards writes nothing more.
        fp->mainQueue.advance(5 * SettingsViewModel::keySettleSeconds);
        item(QStringLiteral("tokenField"))->forceActiveFocus();
        item(QStringLiteral("sampleEditor_0"))->forceActiveFocus();
        QCOMPARE(fp->credentials.writeCalls, 1);
    }

    // The keyring refused the token: the line under the field says why, nothing claims it was
    // stored, and Try again stores it once the keyring takes it.
    void keySaveFailureShowsUnderTheField_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("why");
        QTest::newRow("locked, the prompt dismissed")
            << int(platform::CredentialStore::Failure::Locked) << "it stayed locked.";
        QTest::newRow("no keyring service")
            << int(platform::CredentialStore::Failure::NoService) << "no keyring is running.";
        QTest::newRow("an error of its own, the longest reason")
            << int(platform::CredentialStore::Failure::Refused) << "it reported an error.";
    }
    void keySaveFailureShowsUnderTheField()
    {
        QFETCH(int, failure);
        QFETCH(QString, why);
        QVERIFY(open());
        QVERIFY(!isShown(QStringLiteral("keySaveError")));
        fp->credentials.available = false;
        fp->credentials.failure = platform::CredentialStore::Failure(failure);
        focusAndType(QStringLiteral("tokenField"), QStringLiteral("sk-refused"));
        QVERIFY(!isShown(QStringLiteral("keySaveError"))); // still being typed
        fp->mainQueue.advance(SettingsViewModel::keySettleSeconds);
        QVERIFY(isShown(QStringLiteral("keySaveError")));
        QCOMPARE(textOf(QStringLiteral("keySaveErrorText")),
                 QStringLiteral("Quorvel could not store the token in the keyring: ") + why);
        QVERIFY(fp->credentials.items.isEmpty());
        // One line, under the token box.
        nextFrame();
        QQuickItem* line = item(QStringLiteral("keySaveErrorText"));
        QCOMPARE(line->property("lineCount").toInt(), 1);
        QVERIFY(!line->property("truncated").toBool());
        QVERIFY(item(QStringLiteral("keySaveError"))->mapToScene({0, 0}).y() >
                item(QStringLiteral("tokenBox"))->mapToScene({0, 0}).y());
        QVERIFY(!saveShot(QStringLiteral("key-not-stored-%1").arg(failure)).isEmpty());

        fp->credentials.available = true;
        click(QStringLiteral("retryKeySaveButton"));
        QVERIFY(!isShown(QStringLiteral("keySaveError")));
        QVERIFY2(fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                     QStringLiteral("sk-refused"),
                 "Try again did not store the token");
    }

    // Ctrl+V in the page's fields reads Quorvel's own clipboard, and replaces the selection.
    void pasteKey_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("slowOwner"); // the clipboard's owner answers later
        QTest::newRow("token field: replaces, keeps blanks as pasted")
            << "tokenField" << true << " sk-new " << false;
        QTest::newRow("sample editor: at the cursor")
            << "sampleEditor_0" << false << "first sk-new " << false;
        QTest::newRow("token field, the owner answering later")
            << "tokenField" << true << " sk-new " << true;
        QTest::newRow("sample editor, the owner answering later")
            << "sampleEditor_0" << false << "first sk-new " << true;
    }
    void pasteKey()
    {
        QFETCH(QString, field);
        QFETCH(bool, selectAll);
        QFETCH(QString, expected);
        QFETCH(bool, slowOwner);
        QVERIFY(open({QStringLiteral("first")}, QStringLiteral("old")));
        fp->pasteboard.setText(QStringLiteral(" sk-new "));
        fp->pasteboard.holdReads = slowOwner;
        QQuickItem* target = item(field);
        target->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
        if (selectAll)
            QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        if (slowOwner) {
            QCOMPARE(fp->pasteboard.heldReads.size(), 1);
            fp->pasteboard.answerReads();
        }
        // A pasted token is one whole edit: in the keyring without waiting for a pause.
        if (field == QLatin1String("tokenField"))
            QVERIFY(fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                    expected);
        const QString stored =
            field == QLatin1String("tokenField") ? store->apiKey() : store->examples().value(0);
        QVERIFY2(stored == expected, "the paste stored another text");
    }

    // The fields never read the clipboard on their own when it changes (Quorvel may be the
    // one serving it, on the very thread that would wait for the answer).
    void fieldsDoNotFollowTheClipboard()
    {
        QVERIFY(open({QStringLiteral("first")}, QStringLiteral("tok")));
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // A field of the same kind, not detached, as the control.
        QQmlComponent component(view->engine());
        component.setData("import QtQuick\nTextEdit {}", QUrl());
        std::unique_ptr<QObject> control(component.create());
        QVERIFY(control);
        const bool editorBefore =
            item(QStringLiteral("sampleEditor_0"))->property("canPaste").toBool();
        const bool tokenBefore = item(QStringLiteral("tokenField"))->property("canPaste").toBool();
        const bool controlBefore = control->property("canPaste").toBool();
        clipboard->setText(QStringLiteral("something to paste"));
        QCOMPARE(control->property("canPaste").toBool(), !controlBefore); // it follows
        QCOMPARE(item(QStringLiteral("sampleEditor_0"))->property("canPaste").toBool(),
                 editorBefore);
        QCOMPARE(item(QStringLiteral("tokenField"))->property("canPaste").toBool(), tokenBefore);
    }

    // The token goes to the clipboard as stored, marked secret; the check mark shows 1.5 s
    // after each press, and the first press's reset clears it.
    void copyToken()
    {
        QVERIFY(open({}, QStringLiteral(" sk-copy ")));
        click(QStringLiteral("copyButton"));
        QVERIFY2(fp->pasteboard.text() == std::optional<QString>(QStringLiteral(" sk-copy ")),
                 "the clipboard holds another text than the stored token");
        // Marked secret for clipboard managers.
        QVERIFY2(fp->pasteboard.transientTexts == QList<QString>{QStringLiteral(" sk-copy ")},
                 "the token went to the clipboard without the secret mark");
        QCOMPARE(item(QStringLiteral("copyButton"))->property("name").toString(),
                 QStringLiteral("checkmark"));
        fp->mainQueue.advance(1.0);
        click(QStringLiteral("copyButton")); // again, 1 s later
        fp->mainQueue.advance(0.499);
        QVERIFY(vm->keyCopied());
        fp->mainQueue.advance(0.001); // 1.5 s after the first press
        QVERIFY(!vm->keyCopied());
        QCOMPARE(item(QStringLiteral("copyButton"))->property("name").toString(),
                 QStringLiteral("doc.on.doc"));
        fp->mainQueue.advance(2.0);
        QVERIFY(!vm->keyCopied());
    }

    void checkingShowsTheSpinner()
    {
        QVERIFY(open());
        QVERIFY(!isShown(QStringLiteral("lastChecked")));
        click(QStringLiteral("checkButton"));
        fp->mainQueue.drain(); // the request is out, its answer held
        QCOMPARE(transport->held(), 1);
        QVERIFY(isShown(QStringLiteral("checkSpinner")));
        QVERIFY(!isShown(QStringLiteral("checkIcon")));
        QCOMPARE(textOf(QStringLiteral("checkButton")), QStringLiteral("Checking..."));
        QVERIFY(!item(QStringLiteral("checkButton"))->isEnabled());
        QVERIFY(!saveShot(QStringLiteral("checking")).isEmpty());
        click(QStringLiteral("checkButton")); // cannot be pressed meanwhile
        fp->mainQueue.drain();
        QCOMPARE(transport->requests.size(), 1);
        QVERIFY(!isShown(QStringLiteral("lastChecked")));

        QVERIFY(transport->answer(ScriptedTransport::body(sameRelease)));
        fp->mainQueue.drain();
        QVERIFY(!isShown(QStringLiteral("checkSpinner")));
        QVERIFY(item(QStringLiteral("checkButton"))->isEnabled());
        QCOMPARE(textOf(QStringLiteral("checkButton")), QStringLiteral("Check for Updates"));
        QVERIFY(isShown(QStringLiteral("lastChecked")));
        QVERIFY(fp->alert.shown.isEmpty());
    }

    void lastCheckedInTheUsersLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("en_US") << "en_US"
                               << "Last checked: 3/5/26 2:07 PM";
        QTest::newRow("de_DE") << "de_DE"
                               << "Last checked: 05.03.26 14:07";
        QTest::newRow("en_GB") << "en_GB"
                               << "Last checked: 05/03/2026 14:07";
    }
    void lastCheckedInTheUsersLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QVERIFY(open());
        store->setLastVersionCheck(now);
        QCOMPARE(textOf(QStringLiteral("lastChecked")).replace(QChar(0x202f), u' '), text);
        QVERIFY(isShown(QStringLiteral("lastChecked")));
    }

    void knownUpdateShowsTheUpdateBox()
    {
        QVERIFY(open(fiveSamples.mid(0, 2), QStringLiteral("sk-live-0123456789")));
        transport->reply = ScriptedTransport::body(newerRelease);
        fp->alert.answer = 1; // Later
        click(QStringLiteral("checkButton"));
        fp->mainQueue.drain();
        QCOMPARE(fp->alert.shown.size(), 1); // the button's check is interactive
        QVERIFY(isShown(QStringLiteral("updateBox")));
        QCOMPARE(textOf(QStringLiteral("updateTitle")), QStringLiteral("Update Available: v9.0"));
        QVERIFY(textOf(QStringLiteral("releaseNotes")).startsWith(QStringLiteral("Faster popups")));
        QCOMPARE(item(QStringLiteral("releaseNotes"))->property("maximumLineCount").toInt(), 2);
        scrollTo(item(QStringLiteral("updateBox")));
        QVERIFY(!saveShot(QStringLiteral("update-known")).isEmpty());
        click(QStringLiteral("downloadButton"));
        QCOMPARE(fp->workspace.opened, QList<QUrl>{QUrl(QStringLiteral("https://quorvel.app/dl"))});

        // A later check that finds nothing newer takes the box away.
        transport->reply = ScriptedTransport::body(sameRelease);
        click(QStringLiteral("checkButton"));
        fp->mainQueue.drain();
        QVERIFY(!isShown(QStringLiteral("updateBox")));
    }

    void toggleWritesThroughAndSwitchesChecksOff()
    {
        QVERIFY(open());
        QVERIFY(item(QStringLiteral("autoCheckToggle"))->property("checked").toBool());
        click(QStringLiteral("autoCheckToggle"));
        QVERIFY(!store->updateCheckEnabled());
        QTRY_COMPARE(onDisk(StorageManager::updateCheckEnabledKey).toString(),
                     QStringLiteral("false"));
        click(QStringLiteral("checkButton")); // does nothing while checks are off
        fp->mainQueue.advance(5);
        QVERIFY(transport->requests.isEmpty());
        QCOMPARE(textOf(QStringLiteral("checkButton")), QStringLiteral("Check for Updates"));
        click(QStringLiteral("autoCheckToggle"));
        QVERIFY(store->updateCheckEnabled());
    }

    // A screen reader flips a switch through its action: the setting behind it follows, as
    // for a click.
    void switchesFromAScreenReader_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("control");
        for (const QString& action : {QAccessibleActionInterface::pressAction(),
                                      QAccessibleActionInterface::toggleAction()})
            for (const char* control : {"autoCheckToggle", "showTone_1"})
                QTest::addRow("%s, %s", qPrintable(action), control)
                    << action << QString::fromLatin1(control);
    }
    void switchesFromAScreenReader()
    {
        QFETCH(QString, action);
        QFETCH(QString, control);
        QVERIFY(open());
        auto setting = [&] {
            return control == QLatin1String("autoCheckToggle") ? store->updateCheckEnabled()
                                                               : store->tones().at(1).visible;
        };
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item(control));
        QVERIFY(iface && iface->actionInterface());
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QVERIFY(iface->state().checked);
        QVERIFY(setting());
        iface->actionInterface()->doAction(action);
        QVERIFY(!setting());
        QVERIFY(!iface->state().checked);
        iface->actionInterface()->doAction(action);
        QVERIFY(setting());
    }

    // Two tones of the user's own added, named and described from the keyboard, one moved up
    // and a built-in one hidden: each edit is in the store at once. In light and dark.
    void tonesSection_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tonesSection()
    {
        QFETCH(bool, dark);
        const testsupport::DarkDesktop desktop(dark);
        QVERIFY(open({QStringLiteral("A sample.")}, QStringLiteral("tok")));
        QVERIFY(isShown(QStringLiteral("toneRow_4")));
        QVERIFY(!isShown(QStringLiteral("toneRow_5")));
        for (int i = 0; i < 5; ++i)
            QVERIFY(!isShown(QStringLiteral("removeTone_%1").arg(i))); // hidden, never removed
        QVERIFY(!item(QStringLiteral("moveToneUp_0"))->isEnabled());
        QVERIFY(!item(QStringLiteral("moveToneDown_4"))->isEnabled());
        QVERIFY(!isShown(QStringLiteral("lastToneNote")));

        click(QStringLiteral("showTone_1"));
        // From the keyboard, as Tab reaches it: the page scrolled only as far as the button.
        scrollTo(item(QStringLiteral("toneRow_0")));
        item(QStringLiteral("addToneButton"))->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QVERIFY(item(QStringLiteral("toneName_5"))->hasActiveFocus()); // ready for its name
        QVERIFY(inView(item(QStringLiteral("toneInstruction_5"))));    // the whole new tone shows
        typeText(QStringLiteral("Team"));
        // Tab leads from the name to the instruction and on to the switch; Space flips it.
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(item(QStringLiteral("toneInstruction_5"))->hasActiveFocus());
        typeText(QStringLiteral("Like my team writes"));
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(item(QStringLiteral("showTone_5"))->hasActiveFocus());
        QTest::keyClick(view.get(), Qt::Key_Space);
        QVERIFY(!store->tones().at(5).visible);
        QTest::keyClick(view.get(), Qt::Key_Space);
        QVERIFY(store->tones().at(5).visible);
        click(QStringLiteral("addToneButton"));
        typeText(QStringLiteral("Customer"));
        focusAndType(QStringLiteral("toneInstruction_6"),
                     QStringLiteral("Plain English for a customer"));
        QCOMPARE(textOf(QStringLiteral("toneCount_6")), QStringLiteral("28 / 300"));
        QCOMPARE(
            testsupport::toneNotes(store->tones()),
            (QStringList{"natural", "-casual", "professional", "punchy", "warm",
                         "Team=Like my team writes", "Customer=Plain English for a customer"}));

        click(QStringLiteral("moveToneUp_6"));
        QCOMPARE(
            testsupport::toneNotes(store->tones()),
            (QStringList{"natural", "-casual", "professional", "punchy", "warm",
                         "Customer=Plain English for a customer", "Team=Like my team writes"}));
        // The fields follow the move.
        QCOMPARE(textOf(QStringLiteral("toneName_5")), QStringLiteral("Customer"));
        QCOMPARE(textOf(QStringLiteral("toneInstruction_6")),
                 QStringLiteral("Like my team writes"));
        QCOMPARE(item(QStringLiteral("moveToneUp_5"))->property("accessibleName").toString(),
                 QStringLiteral("Move Customer up"));
        scrollTo(item(QStringLiteral("toneRow_3")));
        QVERIFY(!saveShot(dark ? QStringLiteral("tones-dark") : QStringLiteral("tones")).isEmpty());

        // A name is cut at its bound; Return in the instruction does what it does elsewhere.
        focusAndType(QStringLiteral("toneName_6"), QStringLiteral(" and the rest of the company"));
        QCOMPARE(store->tones().at(6).name, QStringLiteral("Team and the rest of the"));
        const int closed = closes;
        item(QStringLiteral("toneInstruction_6"))->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCOMPARE(closes, closed + 1);
        QCOMPARE(store->tones().at(6).instruction, QStringLiteral("Like my team writes"));

        click(QStringLiteral("removeTone_5"));
        QCOMPARE(store->tones().size(), 6);
        QCOMPARE(textOf(QStringLiteral("toneName_5")), QStringLiteral("Team and the rest of the"));
    }

    // The popup keeps one tone: the switch of the last one shown cannot hide it, and says why.
    // Ten of the user's own are as many as "Add tone" offers.
    void tonesAtTheirBounds()
    {
        QVERIFY(open());
        QList<Tone> list = tones::builtIn();
        for (Tone& t : list)
            t.visible = t.builtIn == QLatin1String("punchy");
        for (int i = 0; i < tones::maxOwn; ++i)
            list.append(Tone::own(QString(), QStringLiteral("unnamed"), true));
        store->setTones(list);
        QVERIFY(!item(QStringLiteral("showTone_3"))->isEnabled());
        QVERIFY(isShown(QStringLiteral("lastToneNote")));
        QVERIFY(item(QStringLiteral("showTone_0"))->isEnabled());
        QVERIFY(!isShown(QStringLiteral("addToneButton")));
        vm->setToneVisible(3, false);
        QVERIFY(store->tones().at(3).visible);
        scrollTo(item(QStringLiteral("toneRow_5")));
        nextFrame();
        QVERIFY(!saveShot(QStringLiteral("tones-last-one")).isEmpty());

        // A name for one of the user's own: it counts as shown, and punchy can go.
        click(QStringLiteral("removeTone_14"));
        QVERIFY(isShown(QStringLiteral("addToneButton")));
        focusAndType(QStringLiteral("toneName_5"), QStringLiteral("Mine"));
        QVERIFY(item(QStringLiteral("showTone_3"))->isEnabled());
        click(QStringLiteral("showTone_3"));
        QVERIFY(!store->tones().at(3).visible);
        QVERIFY(!item(QStringLiteral("showTone_5"))->isEnabled());
    }

    // Tab goes through every control of the page in reading order, the sample editors
    // included (Tab leaves an editor without writing in it), the page scrolling each into
    // view, and round again; Shift+Tab goes back. The focus shows, on a light desktop and a
    // dark one.
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tabReachesEveryControl()
    {
        QFETCH(bool, dark);
        const testsupport::DarkDesktop desktop(dark);
        const QStringList samples{fiveSamples.at(0), fiveSamples.at(1)};
        QVERIFY(open(samples, QStringLiteral("tok")));
        // The keyring refuses the token (Try again), and a newer release is known (Download).
        fp->credentials.available = false;
        fp->credentials.failure = platform::CredentialStore::Failure::Locked;
        vm->setApiKey(QStringLiteral("tok2"));
        fp->mainQueue.advance(SettingsViewModel::keySettleSeconds);
        transport->reply = ScriptedTransport::body(newerRelease);
        fp->alert.answer = 1; // Later
        vm->checkForUpdates();
        fp->mainQueue.drain();
        QVERIFY(isShown(QStringLiteral("keySaveError")) && isShown(QStringLiteral("updateBox")));
        QList<Tone> tones = tones::builtIn();
        tones.append(Tone::own(QStringLiteral("Team"), QStringLiteral("Like my team writes")));
        store->setTones(tones);
        QVERIFY(activate());

        // Each tone: its arrows (the first has no up, the last no down), the user's own name
        // and instruction, its switch, and the user's own remove button.
        QStringList toneStops;
        for (const char* tone : {"Natural", "Casual", "Professional", "Punchy", "Warm"}) {
            if (qstrcmp(tone, "Natural") != 0)
                toneStops << QStringLiteral("Move %1 up").arg(QLatin1String(tone));
            toneStops << QStringLiteral("Move %1 down").arg(QLatin1String(tone))
                      << QStringLiteral("Show %1").arg(QLatin1String(tone));
        }
        toneStops << "Move Team up"
                  << "Name of tone 6"
                  << "Instruction of tone 6"
                  << "Show Team"
                  << "Remove Team"
                  << "Add tone";
        const QStringList order =
            QStringList{"API token",        "Paste token",      "Copy token",
                        "Try again",        "Writing sample 1", "Remove sample 1",
                        "Writing sample 2", "Remove sample 2",  "Add sample"}
            << toneStops
            << QStringList{"Check for updates automatically", "Check for Updates", "Download",
                           "Change…", "Done"};
        const QStringList shots{
            "API token",   "Writing sample 2",      "Remove sample 2",
            "Show Casual", "Instruction of tone 6", "Check for updates automatically",
            "Done"};
        QStringList reached;
        for (int i = 0; i < order.size(); ++i) {
            press(Qt::Key_Tab);
            reached << focusedName();
            QQuickItem* focused = view->activeFocusItem();
            QVERIFY2(focusShown(focused), qPrintable(reached.last()));
            QVERIFY2(inView(focused), qPrintable(reached.last()));
            if (shots.contains(reached.last()))
                QVERIFY(!saveShot(QStringLiteral("focus-%1-%2")
                                      .arg(reached.last().toLower().replace(' ', '-'),
                                           QLatin1String(dark ? "dark" : "light")))
                             .isEmpty());
        }
        QCOMPARE(reached, order);
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), order.first());
        QVERIFY(inView(view->activeFocusItem()));
        QStringList back;
        for (int i = 0; i < order.size(); ++i) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            back.prepend(focusedName());
            QVERIFY2(inView(view->activeFocusItem()), qPrintable(back.first()));
        }
        QCOMPARE(back, order);
        QCOMPARE(store->examples(), samples); // Tab wrote nothing into the editors
        QCOMPARE(store->tones(), tones);
        QCOMPARE(closes, 0);
    }

    // Each control used with the keyboard alone, as a keyboard user goes down the page:
    // Space and Return press the focused button, Space flips the switch, Return elsewhere
    // presses Done, Escape closes as Done does; a sample added takes the focus, and after a
    // remove the focus stays among the samples.
    void everyControlUsedFromTheKeyboard()
    {
        QVERIFY(open({QStringLiteral("one")}, QStringLiteral("tok")));
        fp->pasteboard.setText(QStringLiteral("sk-pasted"));
        QVERIFY(activate());
        auto tabTo = [&](const QString& name) {
            for (int i = 0; i < 20 && focusedName() != name; ++i)
                press(Qt::Key_Tab);
            QCOMPARE(focusedName(), name);
        };

        tabTo(QStringLiteral("Paste token"));
        press(Qt::Key_Return);
        QCOMPARE(store->apiKey(), QStringLiteral("sk-pasted"));
        tabTo(QStringLiteral("Copy token"));
        fp->pasteboard.clear();
        press(Qt::Key_Space);
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(QStringLiteral("sk-pasted")));

        tabTo(QStringLiteral("Add sample"));
        press(Qt::Key_Space);
        QCOMPARE(store->examples(), (QStringList{"one", ""}));
        QCOMPARE(focusedName(), QStringLiteral("Writing sample 2")); // the new one, in view
        QVERIFY(inView(view->activeFocusItem()));
        typeText(QStringLiteral("two"));
        press(Qt::Key_Tab, Qt::ControlModifier); // a tab, written
        typeText(QStringLiteral("end"));
        QCOMPARE(store->examples(), (QStringList{"one", "two\tend"}));
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Remove sample 2"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), QStringLiteral("Remove sample 1"));
        press(Qt::Key_Space);
        QCOMPARE(store->examples(), QStringList{"two\tend"});
        QCOMPARE(focusedName(), QStringLiteral("Writing sample 1")); // the one that moved up
        press(Qt::Key_Tab);
        press(Qt::Key_Return);
        QCOMPARE(store->examples(), QStringList());
        QCOMPARE(focusedName(), QStringLiteral("Add sample")); // the last one gone

        // The tones: a moved tone keeps the focus, on the arrow that can still move it.
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Move Natural down"));
        press(Qt::Key_Space);
        QCOMPARE(store->tones().at(1).builtIn, QStringLiteral("natural"));
        QCOMPARE(focusedName(), QStringLiteral("Move Natural down"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), QStringLiteral("Move Natural up"));
        press(Qt::Key_Return);
        QCOMPARE(store->tones().at(0).builtIn, QStringLiteral("natural"));
        QCOMPARE(focusedName(), QStringLiteral("Move Natural down")); // no way up from the top
        // A tone added takes the focus on its name; Tab leads through its row; after its
        // removal the tone before it has the focus.
        tabTo(QStringLiteral("Add tone"));
        press(Qt::Key_Space);
        QCOMPARE(focusedName(), QStringLiteral("Name of tone 6"));
        typeText(QStringLiteral("Mine"));
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Instruction of tone 6"));
        typeText(QStringLiteral("Shorter"));
        QCOMPARE(testsupport::toneNotes(store->tones()).last(), QStringLiteral("Mine=Shorter"));
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Show Mine"));
        press(Qt::Key_Space);
        QVERIFY(!store->tones().last().visible);
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Remove Mine"));
        press(Qt::Key_Space);
        QCOMPARE(store->tones(), tones::builtIn());
        QCOMPARE(focusedName(), QStringLiteral("Show Warm"));
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Add tone"));

        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Check for updates automatically"));
        press(Qt::Key_Space);
        QVERIFY(!store->updateCheckEnabled());
        press(Qt::Key_Space);
        QVERIFY(store->updateCheckEnabled());

        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Check for Updates"));
        press(Qt::Key_Space);
        fp->mainQueue.drain();
        QCOMPARE(transport->held(), 1); // the check is out; the button waits for it
        QCOMPARE(closes, 0);
        // Meanwhile Return presses Done, and Escape closes as it does.
        press(Qt::Key_Return);
        QCOMPARE(closes, 1);
        press(Qt::Key_Escape);
        QCOMPARE(closes, 2);
        QVERIFY(transport->answer(ScriptedTransport::body(sameRelease)));
        fp->mainQueue.drain();
        QCOMPARE(focusedName(), QStringLiteral("Check for Updates")); // back where it was
        QVERIFY(isShown(QStringLiteral("lastChecked")));

        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Change…"));
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Done"));
        press(Qt::Key_Space);
        QCOMPARE(closes, 3);
        press(Qt::Key_Return);
        QCOMPARE(closes, 4);
        // Escape from a field too.
        tabTo(QStringLiteral("API token"));
        press(Qt::Key_Escape);
        QCOMPARE(closes, 5);
    }

    // The context menu of the page's fields, opened by a right click, the Menu key or
    // Shift+F10: what it offers for what the field holds, and what each entry does, through
    // Quorvel's own clipboard and never Qt's. The token field offers Paste and Clear alone.
    // Closed, by a choice or by Escape (which leaves the window open), the menu gives the
    // field its focus back.
    void contextMenu_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("opener"); // right click, Menu, Shift+F10
        QTest::addColumn<QString>("before"); // end, all (Ctrl+A), typed (an X at the end)
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");      // the field's afterwards
        QTest::addColumn<QString>("clipboard"); // Quorvel's afterwards
        QTest::addColumn<bool>("dark");
        const QString editor = QStringLiteral("sampleEditor_0");
        const QString token = QStringLiteral("tokenField");
        const QString nothingSelected =
            QStringLiteral("Undo- Redo- Cut- Copy- Paste+ Delete- Select All+");
        const QString allSelected =
            QStringLiteral("Undo- Redo- Cut+ Copy+ Paste+ Delete+ Select All-");
        QTest::newRow("editor: Paste, from the Menu key") << editor << "Menu"
                                                          << "end" << nothingSelected << "Paste"
                                                          << "firstsk-new"
                                                          << "sk-new" << false;
        QTest::newRow("editor on a dark desktop: Paste, from a right click")
            << editor << "right click"
            << "end" << nothingSelected << "Paste"
            << "firstsk-new"
            << "sk-new" << true;
        QTest::newRow("editor: Copy of the selection") << editor << "right click"
                                                       << "all" << allSelected << "Copy"
                                                       << "first"
                                                       << "first" << false;
        QTest::newRow("editor: Cut, from Shift+F10") << editor << "Shift+F10"
                                                     << "all" << allSelected << "Cut"
                                                     << ""
                                                     << "first" << false;
        QTest::newRow("editor: Delete") << editor << "Menu"
                                        << "all" << allSelected << "Delete"
                                        << ""
                                        << "sk-new" << false;
        QTest::newRow("editor: Select All") << editor << "Menu"
                                            << "end" << nothingSelected << "Select All"
                                            << "first"
                                            << "sk-new" << false;
        QTest::newRow("editor: Undo of what was typed")
            << editor << "Menu"
            << "typed"
            << "Undo+ Redo- Cut- Copy- Paste+ Delete- Select All+"
            << "Undo"
            << "first"
            << "sk-new" << false;
        QTest::newRow("token: Paste") << token << "Menu"
                                      << "end"
                                      << "Paste+ Clear+"
                                      << "Paste"
                                      << "toksk-new"
                                      << "sk-new" << false;
        QTest::newRow("token, selected, on a dark desktop: Paste over it") << token << "right click"
                                                                           << "all"
                                                                           << "Paste+ Clear+"
                                                                           << "Paste"
                                                                           << "sk-new"
                                                                           << "sk-new" << true;
        QTest::newRow("token: Clear") << token << "Shift+F10"
                                      << "all"
                                      << "Paste+ Clear+"
                                      << "Clear"
                                      << ""
                                      << "sk-new" << false;
    }
    void contextMenu()
    {
        QFETCH(QString, field);
        QFETCH(QString, opener);
        QFETCH(QString, before);
        QFETCH(QString, entries);
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QFETCH(bool, dark);
        const testsupport::DarkDesktop desktop(dark);
        QVERIFY(open({QStringLiteral("first")}, QStringLiteral("tok")));
        QGuiApplication::clipboard()->setText(QStringLiteral("Qt's own"));
        fp->pasteboard.setText(QStringLiteral("sk-new"));
        QVERIFY(activate());
        QQuickItem* target = item(field);
        target->forceActiveFocus(Qt::TabFocusReason);
        press(Qt::Key_End, Qt::ControlModifier);
        if (before == QLatin1String("all"))
            press(Qt::Key_A, Qt::ControlModifier);
        else if (before == QLatin1String("typed"))
            typeText(QStringLiteral("X"));

        auto openMenu = [&] {
            if (opener == QLatin1String("Menu")) {
                press(Qt::Key_Menu);
            } else if (opener == QLatin1String("Shift+F10")) {
                press(Qt::Key_F10, Qt::ShiftModifier);
            } else {
                nextFrame();
                const QPointF at = target->mapToScene({target->width() / 2, target->height() / 2});
                QTest::mouseClick(view.get(), Qt::RightButton, {}, at.toPoint());
            }
            QTRY_VERIFY(menuEntry(QStringLiteral("pasteEntry")));
        };
        openMenu();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(menuEntries(), entries);
        // From the keyboard the first entry that applies is where the arrows start.
        if (opener != QLatin1String("right click"))
            QCOMPARE(focusedName(), entries.section(QLatin1Char('+'), 0, 0).section(' ', -1));
        // Escape closes the menu alone.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!menuEntry(QStringLiteral("pasteEntry")));
        QCOMPARE(closes, 0);
        QTRY_VERIFY(target->hasActiveFocus());

        openMenu();
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(300); // the menu's fade-in, for the picture
        QVERIFY(!saveShot(QStringLiteral("menu-%1").arg(QString::fromLatin1(QTest::currentDataTag())
                                                            .section(':', 0, 0)
                                                            .replace(QLatin1String(", "), "-")
                                                            .replace(' ', '-')))
                     .isEmpty());
        choose(entry);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!menuEntry(QStringLiteral("pasteEntry")));
        QTRY_VERIFY(target->hasActiveFocus());
        QVERIFY2(target->property("text").toString() == text, "the field holds another text");
        QVERIFY2(fp->pasteboard.text() == std::optional<QString>(clipboard),
                 "Quorvel's clipboard holds another text");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Qt's own"));
        if (entry == QLatin1String("Select All"))
            QCOMPARE(target->property("selectedText").toString(), text);
        if (field == QLatin1String("tokenField")) // the token the field shows is the stored one
            QVERIFY(store->apiKey() == text);
        else
            QCOMPARE(store->examples().value(0), text);
        QCOMPARE(closes, 0);
    }

    // The desktop's clipboard keys in the page's fields go through Quorvel's clipboard, never
    // Qt's; nothing ever copies the token. Undo takes a paste back.
    void clipboardKeys_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys"); // space-separated: all, copy, cut, paste, insert,
                                           // ctrl-insert, shift-delete, undo, redo
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        const QString editor = QStringLiteral("sampleEditor_0");
        const QString token = QStringLiteral("tokenField");
        QTest::newRow("editor: Ctrl+C") << editor << "all copy"
                                        << "first"
                                        << "first";
        QTest::newRow("editor: Ctrl+Insert") << editor << "all ctrl-insert"
                                             << "first"
                                             << "first";
        QTest::newRow("editor: Ctrl+X") << editor << "all cut"
                                        << ""
                                        << "first";
        QTest::newRow("editor: Shift+Delete") << editor << "all shift-delete"
                                              << ""
                                              << "first";
        QTest::newRow("editor: Shift+Insert") << editor << "insert"
                                              << "firstsk-new"
                                              << "sk-new";
        QTest::newRow("editor: Ctrl+Z takes a paste back, Shift+Ctrl+Z brings it again")
            << editor << "paste undo redo"
            << "firstsk-new"
            << "sk-new";
        QTest::newRow("editor: Ctrl+Z after a cut") << editor << "all cut undo"
                                                    << "first"
                                                    << "first";
        QTest::newRow("token: Ctrl+C copies nothing") << token << "all copy"
                                                      << "tok"
                                                      << "sk-new";
        QTest::newRow("token: Ctrl+Insert copies nothing") << token << "all ctrl-insert"
                                                           << "tok"
                                                           << "sk-new";
        QTest::newRow("token: Ctrl+X leaves it") << token << "all cut"
                                                 << "tok"
                                                 << "sk-new";
        QTest::newRow("token: Shift+Delete leaves it") << token << "all shift-delete"
                                                       << "tok"
                                                       << "sk-new";
        QTest::newRow("token: Shift+Insert") << token << "all insert"
                                             << "sk-new"
                                             << "sk-new";
    }
    void clipboardKeys()
    {
        QFETCH(QString, field);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QVERIFY(open({QStringLiteral("first")}, QStringLiteral("tok")));
        QGuiApplication::clipboard()->setText(QStringLiteral("Qt's own"));
        fp->pasteboard.setText(QStringLiteral("sk-new"));
        QQuickItem* target = item(field);
        target->forceActiveFocus();
        press(Qt::Key_End, Qt::ControlModifier);
        const QMap<QString, std::pair<int, Qt::KeyboardModifiers>> binding{
            {"all", {Qt::Key_A, Qt::ControlModifier}},
            {"copy", {Qt::Key_C, Qt::ControlModifier}},
            {"cut", {Qt::Key_X, Qt::ControlModifier}},
            {"paste", {Qt::Key_V, Qt::ControlModifier}},
            {"insert", {Qt::Key_Insert, Qt::ShiftModifier}},
            {"ctrl-insert", {Qt::Key_Insert, Qt::ControlModifier}},
            {"shift-delete", {Qt::Key_Delete, Qt::ShiftModifier}},
            {"undo", {Qt::Key_Z, Qt::ControlModifier}},
            {"redo", {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}}};
        for (const QString& key : keys.split(QLatin1Char(' '))) {
            QVERIFY2(binding.contains(key), qPrintable(key));
            press(binding.value(key).first, binding.value(key).second);
        }
        QVERIFY2(target->property("text").toString() == text, "the field holds another text");
        QVERIFY2(fp->pasteboard.text() == std::optional<QString>(clipboard),
                 "Quorvel's clipboard holds another text");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Qt's own"));
        QVERIFY(fp->pasteboard.transientTexts.isEmpty());
    }

    void doneAndReturnClose()
    {
        QVERIFY(open({QStringLiteral("x")}, QStringLiteral("tok")));
        click(QStringLiteral("doneButton"));
        QCOMPARE(closes, 1);
        item(QStringLiteral("tokenField"))->forceActiveFocus();
        QTest::keyClick(view.get(), Qt::Key_Return); // the default button
        QCOMPARE(closes, 2);
    }

    // Without a tray the footer offers "Quit Quorvel", which ends Quorvel once the keyring
    // holds the token as typed: a token still settling is written first; one the keyring
    // refuses keeps the window, which says why, until Quit is pressed again.
    void quitFromTheFooter_data()
    {
        QTest::addColumn<QString>("typed"); // just before Quit; empty: nothing
        QTest::addColumn<bool>("keyringTakes");
        QTest::newRow("nothing pending: at once") << QString() << true;
        QTest::newRow("a token still settling: written, then quits") << "sk-new" << true;
        QTest::newRow("the keyring refuses it: stays, Quit again quits") << "sk-new" << false;
    }
    void quitFromTheFooter()
    {
        QFETCH(QString, typed);
        QFETCH(bool, keyringTakes);
        QVERIFY(open({QStringLiteral("x")}, QStringLiteral("tok")));
        int quits = 0;
        vm->setQuitHandler([&quits] { ++quits; });
        QVERIFY(!isShown(QStringLiteral("quitButton"))); // a tray menu offers it
        vm->setOffersQuit(true);
        QVERIFY(isShown(QStringLiteral("quitButton")));
        QCOMPARE(textOf(QStringLiteral("quitButton")), QStringLiteral("Quit Quorvel"));
        QVERIFY(!saveShot(QStringLiteral("quit")).isEmpty());

        if (!typed.isEmpty())
            focusAndType(QStringLiteral("tokenField"), typed);
        fp->credentials.hold = true;
        fp->credentials.available = keyringTakes;
        fp->credentials.failure = platform::CredentialStore::Failure::Locked;
        click(QStringLiteral("quitButton"));
        if (typed.isEmpty()) {
            QCOMPARE(quits, 1);
            return;
        }
        QCOMPARE(quits, 0);                  // the keyring has not answered
        click(QStringLiteral("quitButton")); // pressed again meanwhile: still waiting
        QCOMPARE(quits, 0);
        fp->credentials.answerHeld();
        if (keyringTakes) {
            QCOMPARE(quits, 1);
            QCOMPARE(fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount)),
                     QStringLiteral("tok") + typed);
            return;
        }
        QCOMPARE(quits, 0);
        QVERIFY(isShown(QStringLiteral("keySaveError")));
        click(QStringLiteral("quitButton"));
        QCOMPARE(quits, 1);
    }

    void darkDesktop()
    {
        const testsupport::DarkDesktop desktop;
        QVERIFY(open(fiveSamples.mid(0, 3), QStringLiteral("sk-live-0123456789")));
        store->setLastVersionCheck(now);
        QVERIFY(evaluate(QStringLiteral("Theme.dark")).toBool());
        const QImage shot = view->grabWindow();
        QVERIFY(shot.pixelColor(QPoint(3, 300) * view->devicePixelRatio()).lightness() < 128);
        QVERIFY(!saveShot(QStringLiteral("dark")).isEmpty());
    }
};

QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
