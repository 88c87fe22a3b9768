// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The global shortcut above the platform: its notations for each desktop, which combinations
// are refused and why, recording new keys, what the user is told about each answer of the
// desktop, and the desktop binding Quorvel writes where it cannot take keys itself.

#include "app/GlobalShortcut.h"
#include "platform/Shortcut.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using platform::ShortcutStatus;
using State = platform::ShortcutStatus::State;
namespace shortcut = platform::shortcut;

Q_DECLARE_METATYPE(QKeyCombination)
Q_DECLARE_METATYPE(platform::ShortcutStatus)

namespace {

QKeyCombination keys(const char* portable)
{
    return QKeySequence::fromString(QLatin1String(portable), QKeySequence::PortableText)[0];
}

} // namespace

class TestGlobalShortcut : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    platform::FakeDesktopKeybindings gnome;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<GlobalShortcut> model;

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("s.conf")); }
    void make(bool withDesktopBindings = false)
    {
        model.reset();
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat), &fp->credentials);
        platform::Platform p = platform::current();
        if (withDesktopBindings)
            p.desktopKeybindings = &gnome;
        model = std::make_unique<GlobalShortcut>(*store, p);
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(settingsPath());
        fp = std::make_unique<testsupport::FakePlatform>();
        gnome = platform::FakeDesktopKeybindings();
    }
    void cleanup()
    {
        model.reset();
        store.reset();
        fp.reset();
    }

    void notations_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("native");
        QTest::addColumn<QStringList>("caps");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<QString>("gnomeAccelerator");
        QTest::addColumn<QString>("sway");
        QTest::newRow("the default")
            << keys("Ctrl+Alt+H") << "Ctrl+Alt+H" << QStringList{"Ctrl", "Alt", "H"} << "CTRL+ALT+h"
            << "<Control><Alt>h"
            << "Ctrl+Alt+h";
        QTest::newRow("Super, Shift and a function key")
            << keys("Meta+Shift+F5") << "Meta+Shift+F5" << QStringList{"Meta", "Shift", "F5"}
            << "SHIFT+LOGO+F5"
            << "<Shift><Super>F5"
            << "Shift+Mod4+F5";
        QTest::newRow("punctuation by its keysym name")
            << keys("Ctrl+Alt+,") << "Ctrl+Alt+," << QStringList{"Ctrl", "Alt", ","}
            << "CTRL+ALT+comma"
            << "<Control><Alt>comma"
            << "Ctrl+Alt+comma";
        QTest::newRow("a key without a character")
            << keys("Alt+PgDown") << "Alt+PgDown" << QStringList{"Alt", "PgDown"} << "ALT+Page_Down"
            << "<Alt>Page_Down"
            << "Alt+Page_Down";
    }
    void notations()
    {
        QFETCH(QKeyCombination, keys);
        QTEST(shortcut::nativeText(keys), "native");
        QTEST(shortcut::capTexts(keys), "caps");
        QTEST(shortcut::portalTrigger(keys), "portal");
        QTEST(shortcut::gnomeAccelerator(keys), "gnomeAccelerator");
        QTEST(shortcut::swayBinding(keys), "sway");
        // Read back as the desktops write them, and as the settings file holds them.
        QCOMPARE(shortcut::fromGnomeAccelerator(shortcut::gnomeAccelerator(keys)), keys);
        QCOMPARE(shortcut::fromDescription(shortcut::portalTrigger(keys)), keys);
        QCOMPARE(shortcut::fromDescription(shortcut::nativeText(keys)), keys);
        QCOMPARE(shortcut::fromPortableText(shortcut::portableText(keys)), keys);
    }

    void gnomeAccelerators_data()
    {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<QString>("portable"); // empty: not one Quorvel could hold
        QTest::newRow("Primary for Control") << "<Primary><Alt>h"
                                             << "Ctrl+Alt+H";
        QTest::newRow("Ctrl, upper case") << "<Ctrl><Shift><Alt>R"
                                          << "Ctrl+Alt+Shift+R";
        QTest::newRow("Super and an arrow") << "<Super>Up"
                                            << "Meta+Up";
        QTest::newRow("a media key") << "XF86AudioPlay"
                                     << "";
        QTest::newRow("Hyper") << "<Hyper>h"
                               << "";
        QTest::newRow("disabled") << ""
                                  << "";
    }
    void gnomeAccelerators()
    {
        QFETCH(QString, accelerator);
        QFETCH(QString, portable);
        const auto read = shortcut::fromGnomeAccelerator(accelerator);
        QCOMPARE(read.has_value(), !portable.isEmpty());
        if (read)
            QVERIFY(shortcut::sameKeys(*read, *shortcut::fromPortableText(portable)));
    }

    void refusals_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("a bare key") << keys("H") << "A shortcut needs Ctrl, Alt or Super";
        QTest::newRow("Shift alone with a key") << keys("Shift+H") << "Shift alone is not enough";
        QTest::newRow("logging out")
            << keys("Ctrl+Alt+Del") << "kept by the desktop for logging out";
        QTest::newRow("a console") << keys("Ctrl+Alt+F2") << "switching to another console";
        QTest::newRow("switching windows") << keys("Alt+Tab") << "switching windows";
        QTest::newRow("used by the desktop, named")
            << keys("Meta+L") << "Meta+L is used by GNOME for “Lock screen”";
        QTest::newRow("another custom shortcut") << keys("Ctrl+Alt+T") << "“Terminal”";
        QTest::newRow("Ctrl and Alt") << keys("Ctrl+Alt+J") << "";
        QTest::newRow("Shift with Ctrl") << keys("Ctrl+Shift+H") << "";
        QTest::newRow("Super alone with a key") << keys("Meta+K") << "";
    }
    void refusals()
    {
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, refusal);
        gnome.used = {{QStringLiteral("Meta+L"), QStringLiteral("Lock screen")},
                      {QStringLiteral("Ctrl+Alt+T"), QStringLiteral("Terminal")}};
        make(/*withDesktopBindings=*/true);
        const QString said = model->refusalFor(keys);
        QVERIFY2(refusal.isEmpty() ? said.isEmpty() : said.contains(refusal), qPrintable(said));
        // A refused change keeps the shortcut and says why; one taken is stored and moves the tap.
        QCOMPARE(model->change(keys), refusal.isEmpty());
        QCOMPARE(store->globalShortcut(), refusal.isEmpty() ? keys : shortcut::defaultKeys());
        QCOMPARE(fp->keyboardTap.keys, store->globalShortcut());
        if (!refusal.isEmpty()) {
            QCOMPARE(model->message(), said);
            QVERIFY(model->isProblem());
        }
    }

    // "Change…": the tap lets go while recording, a modifier alone waits for the key, a
    // refused combination keeps recording with the reason, Escape keeps the shortcut.
    void recording()
    {
        make();
        fp->keyboardTap.setStatus({State::Bound, {}, {}, {}});
        QSignalSpy moved(model.get(), &GlobalShortcut::keysChanged);
        model->startRecording();
        QVERIFY(model->isRecording());
        QVERIFY(fp->keyboardTap.suspended);
        QVERIFY(model->message().contains(QStringLiteral("Esc to keep Ctrl+Alt+H")));
        QVERIFY(model->caption().isEmpty());

        QVERIFY(!model->recordKey(Qt::Key_Control, Qt::ControlModifier));
        QVERIFY(model->isRecording());
        QVERIFY(!model->recordKey(Qt::Key_J, Qt::ShiftModifier));
        QVERIFY(model->isRecording());
        QVERIFY(model->message().startsWith(QStringLiteral("Shift alone")));

        QVERIFY(model->recordKey(Qt::Key_J,
                                 int(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier)));
        QVERIFY(!model->isRecording());
        QVERIFY(!fp->keyboardTap.suspended);
        QCOMPARE(store->globalShortcut(), keys("Ctrl+Alt+J"));
        QCOMPARE(fp->keyboardTap.keys, keys("Ctrl+Alt+J"));
        QCOMPARE(model->keyCaps(), (QStringList{"Ctrl", "Alt", "J"}));
        QCOMPARE(moved.count(), 1);
        QVERIFY(!model->isDefault());
        QCOMPARE(model->resetLabel(), QStringLiteral("Reset to Ctrl+Alt+H"));
        QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat)
                     .value(QLatin1String(StorageManager::globalShortcutKey))
                     .toString(),
                 QStringLiteral("Ctrl+Alt+J"));

        model->startRecording();
        QVERIFY(!model->recordKey(Qt::Key_Escape, 0));
        QVERIFY(!model->isRecording());
        QVERIFY(!fp->keyboardTap.suspended);
        QCOMPARE(store->globalShortcut(), keys("Ctrl+Alt+J"));
        QVERIFY(model->message().isEmpty());

        model->reset();
        QCOMPARE(store->globalShortcut(), shortcut::defaultKeys());
        QCOMPARE(fp->keyboardTap.keys, shortcut::defaultKeys());
        QVERIFY(model->isDefault());
        QCOMPARE(moved.count(), 2);
    }

    // What the user reads under the key caps for each answer of the desktop.
    void statusTexts_data()
    {
        QTest::addColumn<ShortcutStatus>("status");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("problem");
        QTest::addColumn<QString>("adviceSays");
        QTest::addColumn<QString>("caption");
        QTest::newRow("bound") << ShortcutStatus{State::Bound, {}, {}, {}} << true << "" << false
                               << ""
                               << "— works system-wide";
        QTest::newRow("waiting for the portal")
            << ShortcutStatus{State::Binding, {}, {}, {}} << true
            << "Waiting for the desktop to bind Ctrl+Alt+H…" << false << ""
            << "";
        QTest::newRow("held by a program nobody names")
            << ShortcutStatus{State::Taken, {}, {}, {}} << true
            << "Ctrl+Alt+H is used by another program" << true
            << "“Rewrite as me” in the tray menu works"
            << "";
        QTest::newRow("held, no tray to fall back on")
            << ShortcutStatus{State::Taken, {}, {}, {}} << false
            << "Ctrl+Alt+H is used by another program" << true
            << "Choose another shortcut with “Change…”."
            << "";
        QTest::newRow("held by a program the desktop names")
            << ShortcutStatus{State::Taken, QStringLiteral("KWin (“Walk Through Windows”)"), {}, {}}
            << true << "Ctrl+Alt+H is used by KWin (“Walk Through Windows”)" << true << "Change…"
            << "";
        QTest::newRow("the desktop bound other keys")
            << ShortcutStatus{State::BoundOther, {}, QStringLiteral("Ctrl+Alt+G"), {}} << true
            << "The desktop bound Quorvel to Ctrl+Alt+G instead of Ctrl+Alt+H." << true << ""
            << "";
        QTest::newRow("bind it yourself")
            << ShortcutStatus{State::BindYourself,
                              {},
                              {},
                              QStringLiteral("Add to ~/.config/sway/config: bindsym Ctrl+Alt+h "
                                             "exec quorvel --rewrite")}
            << false << "This desktop does not let Quorvel take a shortcut itself." << true
            << "bindsym Ctrl+Alt+h exec quorvel --rewrite"
            << "";
    }
    void statusTexts()
    {
        QFETCH(ShortcutStatus, status);
        QFETCH(bool, tray);
        QFETCH(QString, adviceSays);
        fp->trayHost.available = tray;
        make();
        QSignalSpy changed(model.get(), &GlobalShortcut::changed);
        fp->keyboardTap.setStatus(status);
        QVERIFY(changed.count() >= 1);
        QTEST(model->message(), "message");
        QTEST(model->isProblem(), "problem");
        QTEST(model->caption(), "caption");
        QVERIFY2(adviceSays.isEmpty() ? model->advice().isEmpty()
                                      : model->advice().contains(adviceSays),
                 qPrintable(model->advice()));
        QVERIFY(!model->canSetUpInDesktop()); // no desktop bindings to write here
        QCOMPARE(model->hasConflict(), status.state == State::Taken ||
                                           status.state == State::BoundOther ||
                                           status.state == State::BindYourself);
    }

    // Where the desktop lets no program take keys but Quorvel can write the desktop's own
    // binding: written on request, found again at the next start, moved with the shortcut,
    // and a move onto keys the desktop uses for something else is refused.
    void desktopBinding()
    {
        make(/*withDesktopBindings=*/true);
        fp->keyboardTap.setStatus({State::BindYourself, {}, {}, QStringLiteral("steps")});
        QVERIFY(model->canSetUpInDesktop());
        QCOMPARE(model->setUpLabel(), QStringLiteral("Set up the shortcut in GNOME"));
        QVERIFY(model->advice().isEmpty()); // the button instead of the steps
        QVERIFY(model->hasConflict());
        QCOMPARE(model->notificationBody(),
                 QStringLiteral("“Set up the shortcut in GNOME” in Quorvel's settings makes GNOME "
                                "run Quorvel on Ctrl+Alt+H."));
        model->setUpInDesktop();
        QVERIFY(!model->hasConflict());
        QCOMPARE(gnome.binds, 1);
        QCOMPARE(gnome.own, shortcut::defaultKeys());
        QVERIFY(!model->canSetUpInDesktop());
        QCOMPARE(model->message(), QStringLiteral("GNOME runs Quorvel on Ctrl+Alt+H."));
        QVERIFY(!model->isProblem());
        QCOMPARE(model->caption(), QStringLiteral("— works system-wide"));

        make(/*withDesktopBindings=*/true); // the next start finds it
        fp->keyboardTap.setStatus({State::BindYourself, {}, {}, QStringLiteral("steps")});
        QVERIFY(!model->canSetUpInDesktop());
        QVERIFY(model->change(keys("Ctrl+Alt+J")));
        QCOMPARE(gnome.binds, 2);
        QCOMPARE(gnome.own, keys("Ctrl+Alt+J"));
        QCOMPARE(model->message(), QStringLiteral("GNOME runs Quorvel on Ctrl+Alt+J."));

        gnome.used.insert(QStringLiteral("Ctrl+Alt+H"), QStringLiteral("Terminal"));
        model->reset();
        QCOMPARE(model->message(), QStringLiteral("Ctrl+Alt+H is used by GNOME for “Terminal”."));
        QCOMPARE(store->globalShortcut(), keys("Ctrl+Alt+J"));
        QCOMPARE(gnome.own, keys("Ctrl+Alt+J"));

        gnome.bindError = QStringLiteral("GNOME's keyboard settings could not be written.");
        QVERIFY(!model->change(keys("Ctrl+Alt+K")));
        QCOMPARE(model->message(), gnome.bindError);
        QCOMPARE(store->globalShortcut(), keys("Ctrl+Alt+J"));

        // Keys changed in GNOME's own settings: Quorvel says so and offers to move them back.
        gnome.bindError.clear();
        gnome.own = keys("Ctrl+Alt+M");
        make(/*withDesktopBindings=*/true);
        fp->keyboardTap.setStatus({State::BindYourself, {}, {}, QStringLiteral("steps")});
        QCOMPARE(model->message(), QStringLiteral("GNOME runs Quorvel on Ctrl+Alt+M, not on "
                                                  "Ctrl+Alt+J."));
        QVERIFY(model->canSetUpInDesktop());
    }

    // The X server does not say who holds the keys; GNOME's settings may.
    void heldKeysNamedByTheDesktop()
    {
        gnome.used.insert(QStringLiteral("Ctrl+Alt+H"), QStringLiteral("Hide window"));
        make(/*withDesktopBindings=*/true);
        fp->keyboardTap.setStatus({State::Taken, {}, {}, {}});
        QCOMPARE(model->message(), QStringLiteral("Ctrl+Alt+H is used by GNOME (“Hide window”)"));
    }
};

QTEST_GUILESS_MAIN(TestGlobalShortcut)
#include "tst_globalshortcut.moc"
