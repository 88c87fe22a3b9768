// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The alert as a message box, the rule for what the desktop may be asked to open, what a
// notification server of each kind is sent, and a program's name from its desktop entry, on
// the real backends (without a display: the
// message box is driven in-process).

#include "platform/desktop/ApplicationNames.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/qt/QtAlert.h"
#include "platform/x11/X11Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Stands in for the browser and every other handler: records what the desktop was asked
// to open, by scheme.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

platform::AlertRequest updateAlert()
{
    platform::AlertRequest request;
    request.messageText = QStringLiteral("Update Available");
    request.informativeText = QStringLiteral("Version 9.0 is now available.\n\nNotes");
    request.buttons = {QStringLiteral("Download"), QStringLiteral("Later"),
                       QStringLiteral("Skip This Version")};
    request.cancelButton = 1;
    return request;
}

} // namespace

class TestDesktopServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void alertAnswers_data()
    {
        QTest::addColumn<QString>("action"); // a button's text, or a key
        QTest::addColumn<int>("chosen");
        QTest::newRow("Download") << "Download" << 0;
        QTest::newRow("Later") << "Later" << 1;
        QTest::newRow("Skip This Version") << "Skip This Version" << 2;
        QTest::newRow("Return takes the first button") << "Return" << 0;
        QTest::newRow("Escape takes the cancel button") << "Escape" << 1;
    }
    void alertAnswers()
    {
        QFETCH(QString, action);
        QFETCH(int, chosen);
        QStringList order;
        QString text;
        QString informative;
        bool modal = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            modal = box->isModal();
            text = box->text();
            informative = box->informativeText();
            // Left to right, as the user sees them.
            QList<QAbstractButton*> buttons = box->findChild<QDialogButtonBox*>()->buttons();
            std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
                return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
            });
            for (QAbstractButton* b : buttons)
                order << b->text();
            if (action == QLatin1String("Return"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (action == QLatin1String("Escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                for (QAbstractButton* b : buttons)
                    if (b->text() == action)
                        b->click();
        });
        platform::QtAlert alert;
        QCOMPARE(alert.runModal(updateAlert()), chosen);
        QVERIFY(modal);
        QCOMPARE(order, (QStringList{"Download", "Later", "Skip This Version"}));
        QCOMPARE(text, QStringLiteral("Update Available"));
        QCOMPARE(informative, QStringLiteral("Version 9.0 is now available.\n\nNotes"));
    }

    void onlyWebAddressesAreOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://quorvel.app/download" << true;
        QTest::newRow("http") << "http://quorvel.app/download" << true;
        QTest::newRow("a local file") << "file:///etc/passwd" << false;
        QTest::newRow("a network share") << "smb://host/share" << false;
        QTest::newRow("ftp") << "ftp://host/file" << false;
        QTest::newRow("mail") << "mailto:someone@example.com" << false;
        QTest::newRow("a script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:relative/path" << false;
        QTest::newRow("relative") << "/etc/passwd" << false;
    }
    void onlyWebAddressesAreOpened()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        UrlSink sink;
        const QStringList schemes{"http", "https", "file", "smb", "ftp", "mailto", "javascript"};
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &sink, "open");
        platform::X11Workspace workspace;
        workspace.openUrl(QUrl(address));
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(sink.opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
    }

    // A notification in the form each server can show: the actions where it has them (else
    // the body says how to do without), the body where it shows one (else it joins the
    // summary as a sentence of its own), escaped where the server reads markup.
    void notificationForTheServer_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        const QStringList both{"default", "Open Settings", "download", "Download"};
        QTest::newRow("actions, body, markup (GNOME Shell, dunst)")
            << QStringList{"actions", "body", "body-markup"} << "Update Available"
            << "Version 9.0 is now available.\nFixes for &lt;b&gt; &amp; &lt;i&gt; tags." << both;
        QTest::newRow("no markup: as it is")
            << QStringList{"actions", "body"} << "Update Available"
            << "Version 9.0 is now available.\nFixes for <b> & <i> tags." << both;
        QTest::newRow("no actions: the body says how to do without")
            << QStringList{"body"} << "Update Available"
            << "Version 9.0 is now available.\nFixes for <b> & <i> tags. Start Quorvel again "
               "to open its settings."
            << QStringList{};
        // Also what a server that did not answer is sent.
        QTest::newRow("a summary only (an on-screen display)")
            << QStringList{}
            << "Update Available. Version 9.0 is now available.\nFixes for <b> "
               "& <i> tags. Start Quorvel again to open its settings."
            << QString() << QStringList{};
    }
    void notificationForTheServer()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        platform::Notification note;
        note.summary = QStringLiteral("Update Available");
        note.body = QStringLiteral("Version 9.0 is now available.\nFixes for <b> & <i> tags.");
        note.actions = {{QStringLiteral("default"), QStringLiteral("Open Settings")},
                        {QStringLiteral("download"), QStringLiteral("Download")}};
        note.withoutActions = QStringLiteral("Start Quorvel again to open its settings.");
        const auto shaped = platform::DesktopNotifications::shape(note, capabilities);
        QCOMPARE(shaped.summary, summary);
        QCOMPARE(shaped.body, body);
        QCOMPARE(shaped.actions, actions);
    }

    // Joined into one line, each text keeps its own end: a summary that ends in a sentence
    // mark gets no second one, one without gets a full stop.
    void summaryAndBodyJoinAsSentences_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("joined");
        QTest::newRow("a title") << "Quorvel is running"
                                 << "Select text."
                                 << "Quorvel is running. Select text.";
        QTest::newRow("a sentence") << "Quorvel could not store the token: it stayed locked."
                                    << "Try again."
                                    << "Quorvel could not store the token: it stayed locked. Try "
                                       "again.";
        QTest::newRow("an exclamation") << "Update Available!"
                                        << "Version 9.0."
                                        << "Update Available! Version 9.0.";
        QTest::newRow("no body") << "Quorvel is running" << QString() << "Quorvel is running";
    }
    void summaryAndBodyJoinAsSentences()
    {
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QString, joined);
        platform::Notification note;
        note.summary = summary;
        note.body = body;
        QCOMPARE(platform::DesktopNotifications::shape(note, {QStringLiteral("actions")}).summary,
                 joined);
    }

    // A program's name as the desktop shows it: the entry's Name in the first of the user's
    // languages that has one, from the [Desktop Entry] group only.
    void programNameFromItsEntry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("name");
        const QByteArray editor = "# comment\n[Desktop Entry]\nType=Application\n"
                                  "Name=Text Editor\nName[de]=Texteditor\n"
                                  "Name[pt_BR]=Editor de texto\nGenericName=Editor\n"
                                  "[Desktop Action new-window]\nName=New Window\n";
        QTest::newRow("untranslated") << editor << QStringList{"en_US", "en"} << "Text Editor";
        QTest::newRow("the language without its region")
            << editor << QStringList{"de_AT", "de"} << "Texteditor";
        QTest::newRow("the region first")
            << editor << QStringList{"pt_BR", "pt"} << "Editor de texto";
        QTest::newRow("an action's name is not the program's")
            << QByteArray("[Desktop Action x]\nName=New Window\n[Desktop Entry]\nName=Kate\n")
            << QStringList{"en"} << "Kate";
        QTest::newRow("no entry group")
            << QByteArray("Name=Stray\n") << QStringList{"en"} << QString();
    }
    void programNameFromItsEntry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, languages);
        QFETCH(QString, name);
        QCOMPARE(platform::desktop::entryName(entry, languages), name);
    }

    // Found by application id or window class, in the folders the desktop reads, never
    // outside them.
    void programNameLookedUp()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("applications")));
        QFile entry(data.filePath(QStringLiteral("applications/org.example.Pad.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nName=Example Pad\n");
        entry.close();
        QFile lower(data.filePath(QStringLiteral("applications/scribble.desktop")));
        QVERIFY(lower.open(QIODevice::WriteOnly));
        lower.write("[Desktop Entry]\nName=Scribble\n");
        lower.close();
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        using platform::desktop::applicationName;
        QCOMPARE(applicationName({"", "org.example.Pad", "pad"}), QStringLiteral("Example Pad"));
        QCOMPARE(applicationName({"Scribble"}), QStringLiteral("Scribble")); // its class
        QCOMPARE(applicationName({"no-such-program"}), QString());
        QCOMPARE(applicationName({"../applications/scribble"}), QString());
    }
};

QTEST_MAIN(TestDesktopServices)
#include "tst_desktopservices.moc"
