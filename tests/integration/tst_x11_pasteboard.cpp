// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The clipboard backend against other owners of CLIPBOARD in the private desktop session:
// their text, the change counter, the transient hint, snapshot and restore of every format.

#include "platform/x11/X11Pasteboard.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include <X11/Xlib.h>

using namespace platform;
using testsupport::ChildProcess;

namespace {

constexpr int kTimeoutMs = 10000;

// MIME type or target -> bytes, in the owner's order.
using Formats = QList<std::pair<QString, QByteArray>>;

// Targets that describe a selection rather than hold its contents, as another client sees.
bool isMetaTarget(const QString& target)
{
    static const QStringList meta = {"TARGETS",      "MULTIPLE", "TIMESTAMP",
                                     "SAVE_TARGETS", "DELETE",   "TEXT"};
    return meta.contains(target) || target.startsWith(QLatin1String("application/x-qt-"));
}

// Every content target of the current owner with its bytes, read by another client (xclip).
Formats clipboardContents()
{
    Formats contents;
    for (const QString& target : testsupport::clipboardTargets()) {
        if (isMetaTarget(target))
            continue;
        if (auto bytes = testsupport::clipboardBytes(target))
            contents.append({target, *bytes});
    }
    return contents;
}

// Blocks the main thread as the copy road does: polls the counter and the text without

// --serve-clipboard (a Qt owner, as a Qt application would be).
std::unique_ptr<ChildProcess> startClipboardProgram(const Formats& formats, QTemporaryDir& dir,
                                                    const QString& stalled = QString())
{
    QStringList args = {QStringLiteral("--serve-clipboard")};
    int index = 0;
    for (const auto& [mime, bytes] : formats) {
        const QString path = dir.filePath(QString::number(index++));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return nullptr;
        args << mime + QLatin1Char('=') + path;
    }
    if (!stalled.isEmpty())
        args << QStringLiteral("--stall=") + stalled;
    auto process = std::make_unique<ChildProcess>();
    if (!process->start(QCoreApplication::applicationFilePath(), args,
                        {{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1")},
                         {QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0")}}) ||
        !process->waitForOutput(QStringLiteral("owned\n"), kTimeoutMs))
        return nullptr;
    return process;
}

} // namespace

class tst_X11Pasteboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void textOfAnotherOwner_data();
    void textOfAnotherOwner();
    void readTextWithoutWaiting_data();
    void readTextWithoutWaiting();
    void changeCountSeesOthersWhileBlocked();
    void changeCountCountsOwnChanges();
    void transientTextCarriesHint_data();
    void transientTextCarriesHint();
    void snapshotRestoreRoundTrip_data();
    void snapshotRestoreRoundTrip();
    void snapshotWithinBudget_data();
    void snapshotWithinBudget();
    void primaryTextIsTheSelection();
    void selectionsOwnedByQtInThisProcess();
    void ownersAreTheirProcesses_data();
    void ownersAreTheirProcesses();
    void primaryOwnerIsItsProcess();
    void handsOverToTheClipboardManagerAtExit_data();
    void handsOverToTheClipboardManagerAtExit();
};

void tst_X11Pasteboard::initTestCase()
{
    REQUIRE_DESKTOP_SESSION();
}

void tst_X11Pasteboard::textOfAnotherOwner_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("text");
    const QString words = QStringLiteral("Grüße, 世界 🌍");
    QTest::newRow("UTF8_STRING") << "UTF8_STRING" << words.toUtf8() << true << words;
    QTest::newRow("STRING is Latin-1")
        << "STRING" << QStringLiteral("Grüße").toLatin1() << true << QStringLiteral("Grüße");
    QTest::newRow("image only: no text")
        << "image/png" << testsupport::pngBytes(4, false) << false << QString();
}

void tst_X11Pasteboard::textOfAnotherOwner()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasText);
    QFETCH(QString, text);

    auto owner = testsupport::serveClipboard(bytes, target);
    QVERIFY(owner);
    X11Pasteboard pasteboard;
    const auto read = pasteboard.text();
    QCOMPARE(read.has_value(), hasText);
    if (hasText)
        QCOMPARE(*read, text);
}

// The read that does not hold up the main thread: what text() finds, from every kind of
// owner, with the event loop turning while a slow owner takes its time; an owner that never
// answers ends as timed out.
void tst_X11Pasteboard::readTextWithoutWaiting_data()
{
    QTest::addColumn<QString>("owner"); // xclip, late (answers 500 ms late), silent, quorvel
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("timedOut");
    const QString words = QStringLiteral("Grüße, 世界 🌍");
    QTest::newRow("UTF8_STRING") << "xclip"
                                 << "UTF8_STRING" << words.toUtf8() << false;
    QTest::newRow("STRING is Latin-1") << "xclip"
                                       << "STRING" << QStringLiteral("Grüße").toLatin1() << false;
    QTest::newRow("image only: no text") << "xclip"
                                         << "image/png" << testsupport::pngBytes(4, false) << false;
    QTest::newRow("1 MiB of text, in pieces (INCR)")
        << "xclip"
        << "UTF8_STRING" << QByteArray(1024 * 1024, 'w') << false;
    QTest::newRow("an owner that answers half a second late")
        << "late"
        << "UTF8_STRING" << words.toUtf8() << false;
    QTest::newRow("an owner that never answers") << "silent"
                                                 << "UTF8_STRING" << QByteArray("x") << true;
    QTest::newRow("Quorvel's own text") << "quorvel"
                                        << "UTF8_STRING" << words.toUtf8() << false;
}

void tst_X11Pasteboard::readTextWithoutWaiting()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, owner);
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, timedOut);
    const bool isText = target != QLatin1String("image/png");
    const QString text =
        target == QLatin1String("STRING") ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);

    std::unique_ptr<ChildProcess> process;
    if (owner == QLatin1String("xclip")) {
        process = testsupport::serveClipboard(bytes, target);
    } else if (owner != QLatin1String("quorvel")) {
        process = std::make_unique<ChildProcess>();
        const QString delay =
            owner == QLatin1String("late") ? QStringLiteral("500") : QStringLiteral("-1");
        QVERIFY(process->start(QStringLiteral(QUORVEL_CLIPBOARD_FIXTURE),
                               {QStringLiteral("own"), QStringLiteral("--delay-ms"), delay,
                                target + QLatin1Char('=') + text}));
        QVERIFY(process->waitForOutput(QStringLiteral("ready\n"), kTimeoutMs));
    }
    QVERIFY(owner == QLatin1String("quorvel") || process);
    X11Pasteboard pasteboard;
    if (owner == QLatin1String("quorvel"))
        pasteboard.setText(text);

    int turns = 0; // of the event loop, while the answer is awaited
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(10);
    std::optional<PasteboardText> answer;
    pasteboard.readText([&answer](const PasteboardText& read) { answer = read; }, 2000);
    // Quorvel's own contents need nobody asked; another program's answer comes from the loop.
    QCOMPARE(answer.has_value(), owner == QLatin1String("quorvel"));
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kTimeoutMs);
    if (owner == QLatin1String("late") || owner == QLatin1String("silent"))
        QVERIFY2(turns > 5, "the main thread waited for the owner");
    QCOMPARE(answer->timedOut, timedOut);
    QCOMPARE(answer->text.has_value(), isText && !timedOut);
    if (answer->text)
        QVERIFY2(*answer->text == text, "another text was read");
    // The blocking read agrees.
    if (!timedOut && owner != QLatin1String("late")) {
        const auto blocking = pasteboard.text();
        QCOMPARE(blocking.has_value(), isText);
        if (blocking)
            QVERIFY(*blocking == text);
    }
}

void tst_X11Pasteboard::changeCountSeesOthersWhileBlocked()
{
    REQUIRE_DESKTOP_SESSION();
    X11Pasteboard pasteboard;
    pasteboard.setText(QStringLiteral("before"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("from another program");
    }

    // From here on the main thread does not return to the event loop.
    const qint64 before = pasteboard.changeCount();
    ChildProcess xclip;
    QVERIFY(
        xclip.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i", path}));
    QCOMPARE(testsupport::pollCopiedText(pasteboard, before, kTimeoutMs),
             QStringLiteral("from another program"));
    QVERIFY(pasteboard.changeCount() > before);
}

void tst_X11Pasteboard::changeCountCountsOwnChanges()
{
    REQUIRE_DESKTOP_SESSION();
    X11Pasteboard pasteboard;
    qint64 last = pasteboard.changeCount();
    auto grew = [&] {
        const qint64 now = pasteboard.changeCount();
        const bool grown = now > last;
        last = now;
        return grown;
    };
    pasteboard.setText(QStringLiteral("one"));
    QVERIFY(grew());
    pasteboard.setText(QStringLiteral("one"));
    QVERIFY(grew());
    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(!grew());
    pasteboard.clear();
    QVERIFY(grew());
    QVERIFY(!pasteboard.text());
    pasteboard.restore(snapshot);
    QVERIFY(grew());
    QCOMPARE(pasteboard.text(), QStringLiteral("one"));
    pasteboard.setText(QStringLiteral("two"), true);
    QVERIFY(grew());
}

void tst_X11Pasteboard::transientTextCarriesHint_data()
{
    QTest::addColumn<bool>("transient");
    QTest::newRow("transient") << true;
    QTest::newRow("lasting") << false;
}

void tst_X11Pasteboard::transientTextCarriesHint()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(bool, transient);
    X11Pasteboard pasteboard;
    const QString text = QStringLiteral("für einen Augenblick");
    pasteboard.setText(text, transient);

    const QStringList targets = testsupport::clipboardTargets();
    QVERIFY2(targets.contains("UTF8_STRING"), qPrintable(targets.join(' ')));
    QCOMPARE(testsupport::clipboardBytes("UTF8_STRING"), text.toUtf8());
    QCOMPARE(testsupport::clipboardBytes("STRING"), text.toLatin1());
    QCOMPARE(targets.contains("x-kde-passwordManagerHint"), transient);
    if (transient)
        QCOMPARE(testsupport::clipboardBytes("x-kde-passwordManagerHint"), QByteArray("secret"));
}

void tst_X11Pasteboard::snapshotRestoreRoundTrip_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<Formats>("formats");
    QTest::newRow("image from xclip")
        << "xclip" << Formats{{"image/png", testsupport::pngBytes(8, true)}};
    QTest::newRow("image and text from another program")
        << "program"
        << Formats{{"image/png", testsupport::pngBytes(8, true)},
                   {"text/plain", QStringLiteral("Grüße 🌍").toUtf8()},
                   {"text/html", QStringLiteral("<b>Grüße</b>").toUtf8()}};
    // Over 256 KiB travels in pieces (INCR), to us and back out.
    QTest::newRow("1 MiB image") << "xclip"
                                 << Formats{{"image/png", testsupport::pngBytes(600, true)}};
}

void tst_X11Pasteboard::snapshotRestoreRoundTrip()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, owner);
    QFETCH(Formats, formats);

    QTemporaryDir dir;
    auto process = owner == QLatin1String("xclip")
                       ? testsupport::serveClipboard(formats.first().second, formats.first().first)
                       : startClipboardProgram(formats, dir);
    QVERIFY(process);
    const Formats expected = clipboardContents();
    for (const auto& format : std::as_const(formats))
        QVERIFY2(expected.contains(format), qPrintable(format.first));

    X11Pasteboard pasteboard;
    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(snapshot.complete);
    QCOMPARE(snapshot.formats, expected);

    // Someone else's copy, then the owner goes away: only our restore can bring it back.
    pasteboard.setText(QStringLiteral("in between"));
    process->stop();
    pasteboard.restore(snapshot);
    QCOMPARE(clipboardContents(), expected);
}

void tst_X11Pasteboard::snapshotWithinBudget_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<Formats>("formats");
    QTest::addColumn<QString>("stalled");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("dropped");
    QTest::newRow("a format not answered in time")
        << "program" << Formats{{"text/plain", "quick"}, {"application/x-stalled", "late"}}
        << "application/x-stalled"
        << "UTF8_STRING"
        << "application/x-stalled";
    QTest::newRow("a format over 64 MiB")
        << "xclip" << Formats{{"application/octet-stream", QByteArray(64 * 1024 * 1024 + 1, 'q')}}
        << QString() << QString() << "application/octet-stream";
}

void tst_X11Pasteboard::snapshotWithinBudget()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, owner);
    QFETCH(Formats, formats);
    QFETCH(QString, stalled);
    QFETCH(QString, kept);
    QFETCH(QString, dropped);

    QTemporaryDir dir;
    auto process = owner == QLatin1String("xclip")
                       ? testsupport::serveClipboard(formats.first().second, formats.first().first)
                       : startClipboardProgram(formats, dir, stalled);
    QVERIFY(process);

    X11Pasteboard pasteboard;
    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(!snapshot.complete);
    QStringList names;
    for (const auto& format : snapshot.formats)
        names << format.first;
    QVERIFY2(!names.contains(dropped), qPrintable(names.join(' ')));
    if (!kept.isEmpty())
        QVERIFY2(names.contains(kept), qPrintable(names.join(' ')));
}

void tst_X11Pasteboard::primaryTextIsTheSelection()
{
    REQUIRE_DESKTOP_SESSION();
    auto target = testsupport::startGtkEntry("primary words"); // selected on focus
    QVERIFY(target);
    X11Pasteboard pasteboard;
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.primaryText(), QStringLiteral("primary words"),
                              kTimeoutMs);
    QVERIFY(target->selectLastWord());
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.primaryText(), QStringLiteral("words"), kTimeoutMs);
}

void tst_X11Pasteboard::selectionsOwnedByQtInThisProcess()
{
    REQUIRE_DESKTOP_SESSION();
    // Qt serves them only from the event loop, which the pasteboard's reads do not run.
    X11Pasteboard pasteboard;
    const QString text = QStringLiteral("aus Quorvel selbst");
    QVERIFY(testsupport::setClipboard(
        {{"text/plain", text.toUtf8()}, {"text/html", QByteArray("<i>selbst</i>")}}));
    QCOMPARE(pasteboard.text().value_or("<nothing>"), text);

    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(snapshot.complete);
    pasteboard.setText(QStringLiteral("in between"));
    pasteboard.restore(snapshot);
    QCOMPARE(testsupport::clipboardBytes("UTF8_STRING"), text.toUtf8());
    QCOMPARE(testsupport::clipboardBytes("text/html"), QByteArray("<i>selbst</i>"));

    QGuiApplication::clipboard()->setText(QStringLiteral("markiert"), QClipboard::Selection);
    QCOMPARE(pasteboard.primaryText().value_or("<nothing>"), QStringLiteral("markiert"));
}

// Who took the clipboard, told by process, as the copy road asks between two polls: a
// program's own copy apart from a manager that fills in for it.
void tst_X11Pasteboard::ownersAreTheirProcesses_data()
{
    QTest::addColumn<QString>("owner");
    QTest::newRow("xclip") << "xclip";
    QTest::newRow("a plain X client") << "fixture";
    QTest::newRow("Quorvel itself") << "self";
    QTest::newRow("nobody: cleared") << "clear";
}

void tst_X11Pasteboard::ownersAreTheirProcesses()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, owner);
    X11Pasteboard pasteboard;
    pasteboard.setText(QStringLiteral("before"));
    const qint64 before = pasteboard.changeCount();

    std::unique_ptr<ChildProcess> process;
    qint64 expected = 0;
    if (owner == QLatin1String("xclip")) {
        process = testsupport::serveClipboard("from xclip");
        QVERIFY(process);
        expected = process->pid();
    } else if (owner == QLatin1String("fixture")) {
        process = std::make_unique<ChildProcess>();
        QVERIFY(process->start(QStringLiteral(QUORVEL_CLIPBOARD_FIXTURE),
                               {QStringLiteral("own"), QStringLiteral("UTF8_STRING=plain")}));
        QVERIFY(process->waitForOutput(QStringLiteral("ready\n"), kTimeoutMs));
        expected = process->pid();
    } else if (owner == QLatin1String("self")) {
        pasteboard.setText(QStringLiteral("ours"));
        expected = QCoreApplication::applicationPid();
    } else {
        pasteboard.clear();
    }
    QTRY_VERIFY_WITH_TIMEOUT(pasteboard.changeCount() > before, kTimeoutMs);
    const QList<qint64> owners = pasteboard.ownersSince(before);
    QVERIFY(!owners.isEmpty());
    QCOMPARE(owners.last(), expected);
    QVERIFY(pasteboard.ownersSince(pasteboard.changeCount()).isEmpty());
}

// PRIMARY stays with whoever highlighted last, in whatever window: its owner tells whose.
void tst_X11Pasteboard::primaryOwnerIsItsProcess()
{
    REQUIRE_DESKTOP_SESSION();
    auto target = testsupport::startGtkEntry("highlighted words"); // selected on focus
    QVERIFY(target);
    X11Pasteboard pasteboard;
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.primaryOwnerPid(), target->pid(), kTimeoutMs);

    ChildProcess xclip;
    QVERIFY(xclip.start(QStringLiteral("xclip"), {"-quiet", "-selection", "primary", "-i"}));
    xclip.write("elsewhere");
    xclip.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.primaryOwnerPid(), xclip.pid(), kTimeoutMs);
    QCOMPARE(pasteboard.primaryText(), QStringLiteral("elsewhere"));
}

// What Quorvel owns when it exits stays on the clipboard, served by a real clipboard manager
// that takes it over: Xfce's settings daemon owns CLIPBOARD_MANAGER, answers SAVE_TARGETS and
// fetches every format at once (MULTIPLE).
void tst_X11Pasteboard::handsOverToTheClipboardManagerAtExit_data()
{
    QTest::addColumn<Formats>("formats");
    QTest::newRow("a copied rewrite") << Formats{{"UTF8_STRING", "the rewrite, kept"}};
    QTest::newRow("the user's image and text, put back")
        << Formats{{"image/png", testsupport::pngBytes(16, true)},
                   {"UTF8_STRING", QStringLiteral("Grüße").toUtf8()}};
}

void tst_X11Pasteboard::handsOverToTheClipboardManagerAtExit()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(Formats, formats);
    ChildProcess manager;
    QVERIFY(manager.start(QStringLiteral("xfsettingsd"), {QStringLiteral("--disable-wm-check")}));
    testsupport::KeyboardProbe probe; // a client of the test's own, to ask the server
    const Atom managerAtom = XInternAtom(probe.display(), "CLIPBOARD_MANAGER", False);
    QTRY_VERIFY_WITH_TIMEOUT(XGetSelectionOwner(probe.display(), managerAtom) != 0, kTimeoutMs);

    QTemporaryDir dir;
    QStringList args = {QStringLiteral("--own-and-exit")};
    int index = 0;
    for (const auto& [target, bytes] : formats) {
        const QString path = dir.filePath(QString::number(index++));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        args << target + QLatin1Char('=') + path;
    }
    ChildProcess quorvel;
    QVERIFY(quorvel.start(QCoreApplication::applicationFilePath(), args));
    QVERIFY(quorvel.waitForFinished(kTimeoutMs));
    QCOMPARE(quorvel.exitCode(), 0);
    QVERIFY2(quorvel.output().contains("handed over"), quorvel.output().constData());

    for (const auto& [target, bytes] : std::as_const(formats))
        QCOMPARE(testsupport::clipboardBytes(target), std::optional<QByteArray>(bytes));
}

// The other clipboard program: this executable started again with --serve-clipboard.

namespace {

// Answers one format only after the requester has given up.
class StallingMimeData : public QMimeData {
public:
    explicit StallingMimeData(QString stalled) : m_stalled(std::move(stalled)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == m_stalled)
            QThread::sleep(4); // a fixture: an owner that hangs
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QString m_stalled;
};

int serveClipboard(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString stalled;
    QList<std::pair<QString, QByteArray>> formats;
    for (const QString& arg : app.arguments().mid(2)) {
        if (arg.startsWith(QLatin1String("--stall="))) {
            stalled = arg.mid(8);
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        QFile file(arg.mid(equals + 1));
        if (equals < 0 || !file.open(QIODevice::ReadOnly))
            return 2;
        formats.append({arg.left(equals), file.readAll()});
    }
    auto* data = new StallingMimeData(stalled);
    for (const auto& [mime, bytes] : formats)
        data->setData(mime, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    if (!QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }))
        return 3;
    std::fputs("owned\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

} // namespace

// Quorvel's pasteboard owning the given formats, then going away as it does at quit.
int ownAndExit(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PasteboardSnapshot contents;
    for (const QString& arg : app.arguments().mid(2)) {
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        QFile file(arg.mid(equals + 1));
        if (equals < 0 || !file.open(QIODevice::ReadOnly))
            return 2;
        contents.formats.append({arg.left(equals), file.readAll()});
    }
    X11Pasteboard pasteboard;
    pasteboard.restore(contents);
    const bool handed = pasteboard.handOverToClipboardManager();
    std::fputs(handed ? "handed over\n" : "kept\n", stdout);
    std::fflush(stdout);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--serve-clipboard") == 0)
        return serveClipboard(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--own-and-exit") == 0)
        return ownAndExit(argc, argv);
    QApplication app(argc, argv);
    tst_X11Pasteboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_x11_pasteboard.moc"
