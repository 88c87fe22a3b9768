// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program's popup as a screen reader meets it on the accessibility bus: buttons
// named in words and reported disabled while they do nothing, the selected text and the rewrite
// readable, and one announcement when a rewrite ends, or when a Replace that wrote nothing
// brings the popup back, heard through a real event listener. One Quorvel for the whole file,
// the rewrites handed over through its D-Bus entry.

#include "platform/http/HttpCommon.h"
#include "rewrite/StreamDelegate.h"
#include "support/AtspiClient.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

constexpr quint16 apiPort = 47631; // the test build's API base

const QString showing = QStringLiteral("object:state-changed:showing");
const QString nameChange = QStringLiteral("object:property-change:accessible-name");
const QString sensitive = QStringLiteral("object:state-changed:sensitive");

const QStringList footer{QStringLiteral("Retry"), QStringLiteral("Copy"),
                         QStringLiteral("Replace")};

bool isNotification(const atspi::EventWatch::Event& e)
{
    return e.source.role() == QLatin1String("notification");
}

} // namespace

Q_DECLARE_METATYPE(RewriteServer::Script)

class TestPopupScreenReader : public QObject {
    Q_OBJECT

    RewriteServer server;
    QTemporaryDir config;
    InstalledQuorvel quorvel;

    static bool handOver(const QString& text)
    {
        return run(QStringLiteral("gdbus"), {"call", "--session", "--dest", "app.quorvel.Quorvel",
                                             "--object-path", "/app/quorvel/Quorvel", "--method",
                                             "app.quorvel.Quorvel.humanizeSelectedText", text, ""})
            .ok();
    }

    atspi::Element find(const QString& name, const QString& role)
    {
        return atspi::waitFor(quorvel.pid(), name, role, 5000);
    }

    // The popup's two text boxes, by what the section above them is called.
    atspi::Element box(const QString& section)
    {
        atspi::Element found;
        waitUntil(
            [&] {
                const atspi::Element app = atspi::application(quorvel.pid(), 1000);
                for (const atspi::Element& label : app.findAll(QStringLiteral("label")))
                    if (label.description() == section && label.isShowing())
                        found = label;
                return bool(found);
            },
            5000);
        return found;
    }

    // Name and role of every showing control of the popup that a user can press.
    QStringList buttons()
    {
        QStringList names;
        const atspi::Element app = atspi::application(quorvel.pid(), 1000);
        for (const atspi::Element& b : app.findAll(QStringLiteral("push button")))
            if (b.isShowing())
                names.append(b.name());
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
        // On before Quorvel starts, as for a screen reader: Qt 6.4 reads the switch once.
        QVERIFY(setAccessibilityEnabled(true));
        const QString token =
            QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        QVERIFY(quorvel.start(config.path(), token));
    }

    void cleanup()
    {
        if (const auto popup = quorvel.popupWindow(0)) {
            requestClose(*popup);
            QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*popup), 5000);
        }
    }

    void cleanupTestCase()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(4000), "the program's output carries the token");
    }

    // While the rewrite has not come in, Retry, Copy and Replace do nothing, and the bus says
    // so; the tone pills and Close work. Nothing is announced, and the Stylized box says it is
    // waiting, also while the text streams in.
    void whileTheRewriteRuns_data()
    {
        QTest::addColumn<RewriteServer::Script>("script");
        QTest::newRow("nothing arrived yet") << RewriteServer::stallAfter({}, 20000);
        QTest::newRow("streaming") << RewriteServer::stallAfter({"Half", " of it"}, 20000);
    }
    void whileTheRewriteRuns()
    {
        QFETCH(RewriteServer::Script, script);
        server.enqueueScript(script);
        atspi::EventWatch events(showing);
        quorvel.markLog();
        QVERIFY(handOver(QStringLiteral("a text still being rewritten")));
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);
        QVERIFY(quorvel.waitForLog(QStringLiteral("📡 [StreamDelegate] HTTP Status Code: 200")));
        if (QByteArray(QTest::currentDataTag()) == "streaming")
            QVERIFY(quorvel.waitForLog(QStringLiteral("Token received:  of it")));

        for (const QString& name : footer) {
            const atspi::Element button = find(name, QStringLiteral("push button"));
            QVERIFY2(button, qPrintable(name));
            QVERIFY2(button.isShowing(), qPrintable(name));
            QVERIFY2(!button.isEnabled() && !button.isSensitive(), qPrintable(name));
        }
        for (const QString& name : {QStringLiteral("Natural"), QStringLiteral("Close")}) {
            const atspi::Element control = find(name, QStringLiteral("push button"));
            QVERIFY2(control && control.isEnabled() && control.isSensitive(), qPrintable(name));
        }
        const atspi::Element stylized = box(QStringLiteral("Stylized"));
        QVERIFY(stylized);
        QCOMPARE(stylized.name(), QStringLiteral("Reading your style…"));
        QVERIFY(!std::any_of(events.events().cbegin(), events.events().cend(),
                             [&](const atspi::EventWatch::Event& e) {
                                 return e.pid == quorvel.pid() && isNotification(e);
                             }));
        screenshot(QStringLiteral("e2e-popup-screenreader-%1.png")
                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')),
                   *popup);
    }

    // When the rewrite ends the popup says so once, with the rewrite or the message, and not a
    // word per token; the buttons come back to life on the bus as on screen; both boxes read
    // what they show, by name and through the text interface.
    void whenTheRewriteEnds_data()
    {
        QTest::addColumn<RewriteServer::Script>("script");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("stylized");
        QTest::addColumn<QStringList>("enabled");

        const QStringList tokens{"Could ", "we ", "move ", "the ", "call ", "to ", "Thursday", "?"};
        QTest::newRow("completed")
            << RewriteServer::tokenStream(tokens, 40) << "Could we move the call to Thursday?"
            << "Could we move the call to Thursday?" << footer;
        QTest::newRow("failed before any text")
            << RewriteServer::wholeBodyError(QStringLiteral("invalid_request_error"),
                                             QStringLiteral("Invalid API key provided"))
            << rewrite::StreamDelegate::invalidApiKeyMessage()
            << rewrite::StreamDelegate::invalidApiKeyMessage() << QStringList{"Retry"};
        QTest::newRow("failed after some text")
            << RewriteServer::cutAfter({"Half", " a", " rewrite"})
            << platform::http::cutShortDescription()
            << QString(QStringLiteral("Half a rewrite\n") + platform::http::cutShortDescription())
            << footer;
    }
    void whenTheRewriteEnds()
    {
        QFETCH(RewriteServer::Script, script);
        QFETCH(QString, announced);
        QFETCH(QString, stylized);
        QFETCH(QStringList, enabled);
        server.enqueueScript(script);
        const QString selected = QStringLiteral("can we move the call to thursday");

        atspi::EventWatch events({showing, nameChange, sensitive});
        QVERIFY(handOver(selected));
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);

        // Retry comes back once the rewrite has ended: its event follows the announcement's.
        const atspi::Element retry = find(QStringLiteral("Retry"), QStringLiteral("push button"));
        QVERIFY(retry);
        QVERIFY(events.waitFor(
            quorvel.pid(),
            [&](const atspi::EventWatch::Event& e) {
                return e.type == sensitive && e.detail1 == 1 && e.source.name() == retry.name() &&
                       e.source.role() == QLatin1String("push button");
            },
            15000));

        QList<atspi::EventWatch::Event> said; // the notification's events, in order
        int labelRenames = 0;
        for (const atspi::EventWatch::Event& e : events.events()) {
            if (e.pid != quorvel.pid())
                continue;
            if (isNotification(e))
                said.append(e);
            else if (e.type == nameChange && e.source.role() == QLatin1String("label"))
                ++labelRenames;
        }
        // Named first, then shown: what a screen reader reads when the line appears.
        QCOMPARE(said.size(), 2);
        QCOMPARE(said.at(0).type, nameChange);
        QCOMPARE(said.at(1).type, showing);
        QCOMPARE(said.at(1).detail1, 1);
        QCOMPARE(said.at(1).source.name(), announced);
        QVERIFY2(labelRenames <= 2, qPrintable(QString::number(labelRenames)));

        for (const QString& name : footer) {
            const atspi::Element button = find(name, QStringLiteral("push button"));
            QVERIFY2(button, qPrintable(name));
            QCOMPARE(button.isEnabled(), enabled.contains(name));
            QCOMPARE(button.isSensitive(), enabled.contains(name));
        }
        // Words, not arrows, and every control there is.
        const QStringList names = buttons();
        for (const QString& name : footer + QStringList{"Close", "Natural", "Warm"})
            QVERIFY2(names.contains(name), qPrintable(names.join(", ")));
        for (const QString& name : names)
            QVERIFY2(!name.contains(QChar(u'↺')) && !name.contains(QChar(u'↵')), qPrintable(name));

        const atspi::Element original = box(QStringLiteral("Original"));
        QVERIFY(original);
        QCOMPARE(original.name(), selected);
        QCOMPARE(original.text(), selected);
        const atspi::Element result = box(QStringLiteral("Stylized"));
        QVERIFY(result);
        QCOMPARE(result.name(), stylized);
        QCOMPARE(result.text(), stylized);
        screenshot(QStringLiteral("e2e-popup-screenreader-%1.png")
                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')),
                   *popup);

        // Retry: a new rewrite, and a new announcement when it ends.
        server.enqueueScript(RewriteServer::tokenStream({"Once ", "more"}));
        const qsizetype before = events.events().size();
        QVERIFY(retry.doAction(QStringLiteral("Press")));
        QVERIFY(events.waitFor(
            quorvel.pid(),
            [&](const atspi::EventWatch::Event& e) {
                return e.type == showing && e.detail1 == 1 && isNotification(e) &&
                       e.source.name() == QLatin1String("Once more");
            },
            15000));
        const QList<atspi::EventWatch::Event> after = events.events().mid(before);
        QCOMPARE(std::count_if(after.cbegin(), after.cend(),
                               [&](const atspi::EventWatch::Event& e) {
                                   return e.pid == quorvel.pid() && e.type == showing &&
                                          e.detail1 == 1 && isNotification(e);
                               }),
                 1);
    }

    // A Replace that wrote nothing (into a terminal) brings the popup back with a line saying
    // why: that line is said once as the popup comes back, and stays readable beside the
    // rewrite.
    void aRefusedReplaceSaysWhy()
    {
        auto terminal = startTerminal();
        QVERIFY(terminal);
        const QString why = QStringLiteral("Nothing was replaced: %1 is a terminal, where text "
                                           "goes to the program running in it. The rewrite is "
                                           "on the clipboard, ready to paste.")
                                .arg(windowClass(terminal->window()).value(1));
        server.enqueueScript(RewriteServer::tokenStream({"Kept ", "for ", "later"}));
        atspi::EventWatch events(showing);
        const auto said = [&](const QString& line) {
            return [&, line](const atspi::EventWatch::Event& e) {
                return e.type == showing && e.detail1 == 1 && isNotification(e) &&
                       e.source.name() == line;
            };
        };
        QVERIFY(handOver(QStringLiteral("kept for later")));
        QVERIFY(quorvel.popupWindow());
        QVERIFY(events.waitFor(quorvel.pid(), said(QStringLiteral("Kept for later")), 15000));

        quorvel.markLog();
        const qsizetype before = events.events().size();
        QVERIFY(find(QStringLiteral("Replace"), QStringLiteral("push button"))
                    .doAction(QStringLiteral("Press")));
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔄 [PopupView] Replace wrote nothing: ") + why));
        QVERIFY(events.waitFor(quorvel.pid(), said(why), 15000));
        const atspi::Element line = find(why, QStringLiteral("label"));
        QVERIFY(line && line.isShowing());
        QCOMPARE(box(QStringLiteral("Stylized")).name(), QStringLiteral("Kept for later"));
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);
        screenshot(QStringLiteral("e2e-popup-screenreader-replace-refused.png"), *popup);
        const QList<atspi::EventWatch::Event> after = events.events().mid(before);
        QCOMPARE(std::count_if(after.cbegin(), after.cend(),
                               [&](const atspi::EventWatch::Event& e) {
                                   return e.pid == quorvel.pid() && e.detail1 == 1 &&
                                          isNotification(e);
                               }),
                 1);
    }
};

QTEST_MAIN(TestPopupScreenReader)
#include "tst_popup_screenreader.moc"
