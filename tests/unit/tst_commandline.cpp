// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QtTest>

using commandline::Request;

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing: start, or show the running one")
            << QStringList() << int(Request::Start) << QString();
        QTest::newRow("--settings")
            << QStringList{"--settings"} << int(Request::Settings) << QString();
        QTest::newRow("--rewrite, for a shortcut the desktop binds to it")
            << QStringList{"--rewrite"} << int(Request::Rewrite) << QString();
        QTest::newRow("--undo, the last Replace")
            << QStringList{"--undo"} << int(Request::Undo) << QString();
        QTest::newRow("--quit") << QStringList{"--quit"} << int(Request::Quit) << QString();
        QTest::newRow("--help") << QStringList{"--help"} << int(Request::Help) << QString();
        QTest::newRow("-h") << QStringList{"-h"} << int(Request::Help) << QString();
        QTest::newRow("an unknown option")
            << QStringList{"--version"} << int(Request::Start) << "unknown option '--version'";
        QTest::newRow("a file name is not taken either")
            << QStringList{"notes.txt"} << int(Request::Start) << "unknown option 'notes.txt'";
        QTest::newRow("options are whole words")
            << QStringList{"--set"} << int(Request::Start) << "unknown option '--set'";
        QTest::newRow("two requests at once")
            << QStringList{"--settings", "--quit"} << int(Request::Start) << "one option at most";
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QString, error);
        const commandline::Parsed parsed = commandline::parse(arguments);
        QCOMPARE(parsed.error, error);
        if (error.isEmpty())
            QCOMPARE(int(parsed.request), request);
    }

    void helpNamesEveryOption()
    {
        const QString help = commandline::helpText();
        QVERIFY(help.startsWith(QLatin1String("Usage: quorvel")));
        for (const char* option : {"--settings", "--rewrite", "--undo", "--quit", "--help"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        for (const QString& line : help.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
