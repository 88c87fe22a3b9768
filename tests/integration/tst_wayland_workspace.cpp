// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The frontmost program on Wayland and its re-activation: GTK 3 and Qt programs and a
// terminal, natively on sway and KWin.

#include "platform/wayland/WaylandWorkspace.h"
#include "support/AccessibilityBus.h"
#include "support/Polling.h"
#include "support/Wayland.h"

#include <QtTest>

using namespace testsupport;
using platform::wayland::WaylandWorkspace;

Q_DECLARE_METATYPE(testsupport::WaylandProgram)

class tst_WaylandWorkspace : public QObject {
    Q_OBJECT

    bool onSway() const { return waylandCompositor() == QLatin1String("sway"); }

private slots:
    void initTestCase()
    {
        REQUIRE_WAYLAND_SESSION();
        QVERIFY(setAccessibilityEnabled(true));
        WaylandWorkspace workspace;
        QCOMPARE(workspace.control(),
                 onSway() ? WaylandWorkspace::Control::Sway : WaylandWorkspace::Control::KWin);
    }

    void frontmostIsTheFocusedProgram_data()
    {
        QTest::addColumn<WaylandProgram>("program");
        QTest::addColumn<QString>("name");
        QTest::newRow("GTK 3") << WaylandProgram::Gtk3Entry << "zenity";
        QTest::newRow("Qt") << WaylandProgram::QtQuickField << "Qml Runtime";
    }
    void frontmostIsTheFocusedProgram()
    {
        QFETCH(WaylandProgram, program);
        QFETCH(QString, name);
        auto target = startWaylandProgram(program, QStringLiteral("some text"));
        QVERIFY(target);
        WaylandWorkspace workspace;
        std::optional<platform::RunningApplication> app;
        QVERIFY(waitUntil(
            [&] {
                app = workspace.frontmostApplication();
                return app && app->pid == target->pid();
            },
            5000));
        QCOMPARE(app->localizedName, name);
        QVERIFY(!app->isTerminal);
    }

    void aTerminalIsKnownForWhatItIs_data()
    {
        QTest::addColumn<WaylandProgram>("program");
        QTest::newRow("foot, not on the accessibility bus") << WaylandProgram::Terminal;
        QTest::newRow("sakura, a GTK 3 terminal") << WaylandProgram::VteTerminal;
    }
    void aTerminalIsKnownForWhatItIs()
    {
        QFETCH(WaylandProgram, program);
        if (program == WaylandProgram::Terminal && !onSway())
            QSKIP("foot 1.13 ends with SIGFPE on KWin's nested output");
        auto terminal = startWaylandProgram(program, QStringLiteral("sleeping"));
        QVERIFY(terminal);
        WaylandWorkspace workspace;
        const auto app = workspace.frontmostApplication();
        QVERIFY(app);
        QCOMPARE(app->pid, terminal->pid());
        QVERIFY(app->isTerminal);
    }

    void activateBringsTheRecordedProgramBack()
    {
        auto first = startWaylandProgram(WaylandProgram::Gtk3Entry, QStringLiteral("first"));
        QVERIFY(first);
        WaylandWorkspace workspace;
        std::optional<platform::RunningApplication> recorded;
        QVERIFY(waitUntil(
            [&] {
                recorded = workspace.frontmostApplication();
                return recorded && recorded->pid == first->pid();
            },
            5000));
        auto second = startWaylandProgram(WaylandProgram::QtQuickField, QStringLiteral("second"));
        QVERIFY(second);
        QVERIFY(waitUntil(
            [&] {
                const auto now = workspace.frontmostApplication();
                return now && now->pid == second->pid();
            },
            5000));

        workspace.activate(*recorded);
        QVERIFY(waitUntil(
            [&] {
                const auto now = workspace.frontmostApplication();
                return now && now->pid == first->pid();
            },
            5000));
    }

    void activatingAProgramThatQuitDoesNothing()
    {
        platform::RunningApplication gone;
        {
            auto target = startWaylandProgram(WaylandProgram::Gtk3Entry, QStringLiteral("bye"));
            QVERIFY(target);
            WaylandWorkspace workspace;
            QVERIFY(waitUntil(
                [&] {
                    const auto app = workspace.frontmostApplication();
                    if (app)
                        gone = *app;
                    return app && app->pid == target->pid();
                },
                5000));
        }
        WaylandWorkspace workspace;
        workspace.activate(gone); // must neither hang nor crash
        QVERIFY(!workspace.frontmostApplication() ||
                workspace.frontmostApplication()->pid != gone.pid);
    }
};

QTEST_GUILESS_MAIN(tst_WaylandWorkspace)
#include "tst_wayland_workspace.moc"
