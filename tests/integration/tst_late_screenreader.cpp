// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// A screen reader started after Quorvel (Orca toggled on with Super+Alt+S): accessibility is
// off when the installed program starts, nothing in its environment keeps Qt's bridge on,
// then the switch goes on. Its popup is there on the accessibility bus by name, and its
// buttons press by name.

#include "support/AccessibilityBus.h"
#include "support/AccessibleControls.h"
#include "support/Clipboard.h"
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
}

class TestLateScreenReader : public QObject {
    Q_OBJECT

    RewriteServer server;

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    }

    void popupReachesAScreenReaderStartedLater()
    {
        QTemporaryDir config;
        const QString token =
            QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        QVERIFY(setAccessibilityEnabled(false));
        InstalledQuorvel quorvel;
        QVERIFY(quorvel.start({.configDir = config.path(),
                               .token = token,
                               .unset = {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")}}));
        // Quorvel turns the switch on for itself at launch; the screen reader then does too.
        QTRY_VERIFY_WITH_TIMEOUT(accessibilityEnabled().value_or(false), 10000);
        QVERIFY(setAccessibilityEnabled(true));

        server.setScript(RewriteServer::tokenStream({"Heard ", "at ", "last"}, 20));
        quorvel.markLog();
        QVERIFY(run(QStringLiteral("gdbus"),
                    {"call", "--session", "--dest", "app.quorvel.Quorvel", "--object-path",
                     "/app/quorvel/Quorvel", "--method", "app.quorvel.Quorvel.humanizeSelectedText",
                     "heard at last", ""})
                    .ok());
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);
        QVERIFY2(
            waitForAccessible(quorvel.pid(), QStringLiteral("frame"), QStringLiteral("Quorvel")),
            "the popup is not on the accessibility bus");
        QVERIFY(
            quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));

        // Retry asks again, Copy puts the rewrite on the clipboard, Close closes the popup.
        quorvel.markLog();
        QVERIFY(pressPopupButton(quorvel.pid(), PopupButton::Retry));
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 2, 5000);
        QVERIFY(
            quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
        QVERIFY(pressPopupButton(quorvel.pid(), PopupButton::Copy));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardBytes(QStringLiteral("UTF8_STRING"), 500),
                                  std::optional<QByteArray>("Heard at last"), 5000);
        QVERIFY(quorvel.pressUntilClosed(*popup, PopupButton::Close));
        QVERIFY2(quorvel.stopWithoutLeaking(4000), "the program's output carries the token");
    }
};

QTEST_MAIN(TestLateScreenReader)
#include "tst_late_screenreader.moc"
