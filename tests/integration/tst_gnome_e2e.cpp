// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program on a headless GNOME Shell (scripts/gnome-session.sh), where no
// program may take keys itself: "Set up the shortcut in GNOME" writes GNOME's own custom
// shortcut, which runs `quorvel --rewrite`; the whole road in gedit and GNOME Text Editor
// (read and written over the accessibility bus, as the only roads there are); one binding
// however often it is set up; moved with the shortcut, and refused on keys GNOME uses.

#include "platform/desktop/GnomeKeybindings.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/PortalGlobalShortcut.h"
#include "store/StorageManager.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleControls.h"
#include "support/BlockingKeyring.h"
#include "support/GnomeSession.h"
#include "support/InstalledQuorvel.h"
#include "support/Polling.h"
#include "support/RewriteServer.h"
#include "support/Wayland.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

Q_DECLARE_METATYPE(testsupport::GnomeEditor)

namespace {

constexpr quint16 apiPort = 47631;
const QString prompt = QStringLiteral("Rewrite this in my voice:\n\n");
const QString mediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString customBinding =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");

// The custom shortcuts' paths, as gsettings prints the list.
QStringList customPaths()
{
    QString list = gsettingsGet(mediaKeys, QStringLiteral("custom-keybindings"));
    list.remove(QStringLiteral("@as"));
    QStringList paths;
    for (QString item :
         list.remove(QLatin1Char('[')).remove(QLatin1Char(']')).split(QLatin1Char(',')))
        if (!(item = item.trimmed().remove(QLatin1Char('\''))).isEmpty())
            paths << item;
    return paths;
}

} // namespace

class tst_GnomeEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    GnomeKeyboard keyboard;
    QString token;
    InstalledQuorvel quorvel;

    // The session's own settings directory: GNOME's settings (dconf) live under it too, so
    // it is not swapped for a private one as elsewhere.
    static QString confPath()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quorvel/quorvel.conf");
    }
    bool startQuorvel(bool firstStart = true)
    {
        if (firstStart)
            QFile::remove(confPath());
        return quorvel.start({.token = token,
                              .plainToken = firstStart,
                              .unset = {QStringLiteral("QT_QPA_PLATFORM")}});
    }
    bool waitForLog(const QString& line) { return quorvel.waitForLog(line); }
    void markLog() { quorvel.markLog(); }
    bool openSettings()
    {
        return run(QStringLiteral(QUORVEL_INSTALLED_BIN), {QStringLiteral("--settings")}).ok() &&
               waitUntil(
                   [&] {
                       return accessibleWindowActive(quorvel.pid(),
                                                     QStringLiteral("Quorvel — Settings"))
                           .value_or(false);
                   },
                   10000);
    }
    bool settingsSay(const QString& text)
    {
        return waitForAccessible(quorvel.pid(), QStringLiteral("label"), text, 10000).has_value();
    }
    // Quorvel's entries among GNOME's custom shortcuts, by their name.
    QStringList ownBindings()
    {
        QStringList own;
        for (const QString& path : customPaths())
            if (gsettingsGet(customBinding, QStringLiteral("name"), path) ==
                QLatin1String("'Quorvel'"))
                own << path;
        return own;
    }
    bool popupActive()
    {
        return waitUntil(
            [&] {
                return accessibleWindowActive(quorvel.pid(), QStringLiteral("Quorvel"))
                    .value_or(false);
            },
            10000);
    }
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_GNOME_SESSION();
        QVERIFY2(keyboard.open(), "mutter's RemoteDesktop gave no keyboard");
        QVERIFY(setAccessibilityEnabled(true));
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    }
    void init()
    {
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("cou"), QStringLiteral("rageous")}, 30));
        // Every case starts without a custom shortcut of GNOME's.
        QVERIFY(gsettingsSet(mediaKeys, QStringLiteral("custom-keybindings"),
                             QStringLiteral("@as []")));
        QVERIFY(startQuorvel());
    }
    void cleanup()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
    }

    // "Set up the shortcut in GNOME", pressed twice: one custom shortcut, GNOME's own, that
    // runs the installed Quorvel on Ctrl+Alt+H; then the shortcut in each editor runs the
    // whole road, the popup's Copy included.
    void setUpInGnome_data()
    {
        QTest::addColumn<GnomeEditor>("editor");
        QTest::addColumn<QString>("name"); // its window's accessible name starts so
        QTest::newRow("gedit (GTK 3)") << GnomeEditor::Gedit << "text-";
        QTest::newRow("GNOME Text Editor (GTK 4)") << GnomeEditor::TextEditor << "text-";
    }
    void setUpInGnome()
    {
        QFETCH(GnomeEditor, editor);
        // No portal binds here: Quorvel says so and offers to write GNOME's binding. With KDE's
        // backend installed the portal advertises GlobalShortcuts, and answers nothing.
        if (platform::wayland::Portal().interfaceVersion(
                QLatin1String(platform::wayland::PortalGlobalShortcut::interface)) > 0)
            QVERIFY(waitForLog(QStringLiteral(
                "❌ [Shortcut] The GlobalShortcuts portal did not bind the shortcut")));
        QVERIFY(waitForLog(QStringLiteral("this GNOME lets no program bind a shortcut itself")));
        QVERIFY(openSettings());
        QVERIFY(settingsSay(QStringLiteral("GNOME does not let Quorvel take a shortcut itself.")));
        QVERIFY(!waylandScreenshot(QStringLiteral("gnome-shortcut-not-set-up.png")).isEmpty());
        const QString setUp = QStringLiteral("Set up the shortcut in GNOME");
        QVERIFY(pressAccessibleButton(quorvel.pid(), setUp));
        QVERIFY(settingsSay(QStringLiteral("GNOME runs Quorvel on Ctrl+Alt+H.")));
        QVERIFY(!waylandScreenshot(QStringLiteral("gnome-shortcut-set-up.png")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(ownBindings().size(), 1, 5000);
        const QString path = ownBindings().first();
        QCOMPARE(gsettingsGet(customBinding, QStringLiteral("command"), path),
                 QStringLiteral("'quorvel --rewrite'"));
        QCOMPARE(gsettingsGet(customBinding, QStringLiteral("binding"), path),
                 QStringLiteral("'<Control><Alt>h'"));
        // Pressed again (the button is gone once it is set up: over the D-Bus of a second
        // Quorvel's start, the same model does it again): still one.
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
        QVERIFY(startQuorvel(/*firstStart=*/false));
        QVERIFY(openSettings());
        QVERIFY(settingsSay(QStringLiteral("GNOME runs Quorvel on Ctrl+Alt+H.")));
        QVERIFY(!waitForAccessible(quorvel.pid(), QStringLiteral("push button"), setUp, 500));
        QCOMPARE(ownBindings(), QStringList{path});
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Done")));

        QString file;
        auto target = startGnomeEditor(editor, QStringLiteral("hello brave world"), &file);
        QVERIFY(target);
        QVERIFY(focusedAccessibleText(target->pid(), 20000));
        QVERIFY(keyboard.keys(QStringLiteral("ctrl+End ctrl+shift+Left")));
        QTRY_COMPARE_WITH_TIMEOUT(
            focusedAccessibleText(target->pid()).value_or(AccessibleText()).selectedText(),
            QStringLiteral("world"), 5000);
        const int before = server.requestCount();
        markLog();
        QVERIFY(
            keyboard.type({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("h")));
        QVERIFY(waitForLog(QStringLiteral("🔧 [Service] Action: rewrite")));
        QVERIFY(popupActive());
        QVERIFY(waitUntil([&] { return !server.rewritesSince(before).isEmpty(); }, 10000));
        QCOMPARE(server.rewritesSince(before), QStringList{prompt + QStringLiteral("world")});
        QVERIFY(waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
        QVERIFY(!waylandScreenshot(QStringLiteral("gnome-popup-done.png")).isEmpty());
        // Copy, while the popup has the focus: the clipboard holds the rewrite.
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Copy")));
        QTRY_COMPARE_WITH_TIMEOUT(waylandPaste(QStringLiteral("text/plain")),
                                  std::optional<QByteArray>("courageous"), 5000);
        QVERIFY(popupActive());
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Replace")));
        QVERIFY(waitForLog(QStringLiteral("✅ [AccessibilityHelper] AX replace successful")));
        std::optional<AccessibleText> field;
        waitUntil(
            [&] {
                field = focusedAccessibleText(target->pid(), 500);
                return field && field->text == QStringLiteral("hello brave courageous");
            },
            5000);
        QVERIFY(field);
        QCOMPARE(field->text, QStringLiteral("hello brave courageous"));
        // No road that cannot exist here was tried or waited for.
        const QByteArray output = quorvel.output();
        QVERIFY2(!output.contains("⌘C") && !output.contains("⌘V") &&
                     !output.contains("RemoteDesktop"),
                 output.constData());
        target->stop();
    }

    // The shortcut changed in Settings moves GNOME's binding; keys GNOME uses for something
    // else are refused with its name, and the binding stays where it was.
    void movesWithTheShortcut()
    {
        QVERIFY(openSettings());
        QVERIFY(
            pressAccessibleButton(quorvel.pid(), QStringLiteral("Set up the shortcut in GNOME")));
        QTRY_COMPARE_WITH_TIMEOUT(ownBindings().size(), 1, 5000);
        const QString path = ownBindings().first();

        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Change…")));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("text"),
                                  QStringLiteral("New shortcut")));
        QVERIFY(!waylandScreenshot(QStringLiteral("gnome-shortcut-recording.png")).isEmpty());
        QVERIFY(
            keyboard.type({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("j")));
        QVERIFY(waitForLog(QStringLiteral("⌨️ [Shortcut] The shortcut is Ctrl+Alt+J")));
        QTRY_COMPARE_WITH_TIMEOUT(gsettingsGet(customBinding, QStringLiteral("binding"), path),
                                  QStringLiteral("'<Control><Alt>j'"), 5000);
        QCOMPARE(ownBindings(), QStringList{path});
        QVERIFY(settingsSay(QStringLiteral("GNOME runs Quorvel on Ctrl+Alt+J.")));

        // Another custom shortcut of the user's takes the old keys meanwhile.
        const QString terminal = QStringLiteral(
            "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/terminal/");
        QVERIFY(gsettingsSet(customBinding, QStringLiteral("name"), QStringLiteral("Terminal"),
                             terminal));
        QVERIFY(gsettingsSet(customBinding, QStringLiteral("command"), QStringLiteral("true"),
                             terminal));
        QVERIFY(gsettingsSet(customBinding, QStringLiteral("binding"),
                             QStringLiteral("<Control><Alt>h"), terminal));
        QVERIFY(gsettingsSet(mediaKeys, QStringLiteral("custom-keybindings"),
                             QStringLiteral("['%1', '%2']").arg(path, terminal)));
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Reset to Ctrl+Alt+H")));
        QVERIFY(settingsSay(QStringLiteral("Ctrl+Alt+H is used by GNOME for “Terminal”.")));
        QVERIFY(!waylandScreenshot(QStringLiteral("gnome-shortcut-refused.png")).isEmpty());
        QCOMPARE(gsettingsGet(customBinding, QStringLiteral("binding"), path),
                 QStringLiteral("'<Control><Alt>j'"));

        // GNOME's own shortcuts are named as its settings name them.
        platform::GnomeKeybindings gnome;
        QVERIFY(gnome.isAvailable());
        QCOMPARE(gnome.holderOf(QKeyCombination(Qt::MetaModifier, Qt::Key_L)),
                 QStringLiteral("Lock screen"));
        QCOMPARE(gnome.holderOf(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J)),
                 QString());
    }
};

QTEST_GUILESS_MAIN(tst_GnomeEndToEnd)
#include "tst_gnome_e2e.moc"
