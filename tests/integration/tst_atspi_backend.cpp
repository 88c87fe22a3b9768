// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The AT-SPI backend against real programs in the private desktop session: a GTK 3 entry
// (zenity), a GTK 4 entry (gtk4-demo), a Qt Widgets line edit (this executable in fixture
// mode), a Qt Quick field (the qml viewer), a read-only GTK 3 view, a password entry and a Tk
// entry that is not on the accessibility bus at all. Field contents are read back by the
// test's own AT-SPI code and by the programs themselves.

#include "platform/atspi/AtspiAccessibility.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <limits>
#include <signal.h>

using namespace platform;
using testsupport::ChildProcess;

namespace {

const char* codeName(int code)
{
    switch (code) {
    case ax::Success:
        return "Success";
    case ax::Failure:
        return "Failure";
    case ax::ApiDisabled:
        return "ApiDisabled";
    case ax::NoValue:
        return "NoValue";
    case ax::Unsupported:
        return "Unsupported";
    case ax::CannotComplete:
        return "CannotComplete";
    case ax::InvalidElement:
        return "InvalidElement";
    case ax::NotAccessible:
        return "NotAccessible";
    case ax::NotApplied:
        return "NotApplied";
    case ax::PartlyApplied:
        return "PartlyApplied";
    case ax::Unconfirmed:
        return "Unconfirmed";
    }
    return "other";
}

// Compares result codes by name in failure messages.
#define COMPARE_CODE(actual, expected)                                                             \
    QCOMPARE(QString::fromLatin1(codeName(actual)), QString::fromLatin1(codeName(expected)))

QString escapeLine(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

// Fixture mode: a Qt Widgets window holding one QLineEdit. Return prints its text.
int runLineEditFixture(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QWidget window;
    window.setWindowTitle(args.value(2));
    QLineEdit edit(&window);
    edit.setText(QString::fromUtf8(QByteArray::fromHex(args.value(3).toLatin1())));
    edit.setGeometry(10, 10, 400, 30);
    window.resize(420, 50);
    edit.setFocus();
    QObject::connect(&edit, &QLineEdit::returnPressed, [&edit] {
        std::printf("text: %s\n", escapeLine(edit.text()).toUtf8().constData());
        std::fflush(stdout);
    });
    window.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

// Child mode: the backend on whatever session bus the environment names.
int runBusCheck(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AtspiAccessibility backend;
    const bool trusted = backend.isProcessTrusted(true);
    ElementPtr element;
    const int focus = backend.focusedElement(1, &element);
    std::printf("trusted=%d focus=%s\n", int(trusted), codeName(focus));
    std::fflush(stdout);
    return 0;
}

enum class Kind {
    Gtk3,
    Gtk4,
    QtWidgets,
    QtQuick,
    ReadOnly,
    Password,
    Tk,
    Unwritable, // writes answer success and change nothing
    SlowInsert, // insert keeps the program busy longer than a call may wait
    Terminal,   // termit: a VTE terminal screen
    Geany,      // an editor with a terminal pane (GTK 3, VTE)
    Kate,       // ... and one with a terminal panel (Qt 5, Konsole's part)
    Emacs       // a view drawn by the program itself
};

const QMap<QString, QString> targetEnv{{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}};
const QStringList targetUnset{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("QT_ACCESSIBILITY"),
                              QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")};

// A running program with a focused text field: one of the shared targets, or one started here.
class Field {
public:
    static std::unique_ptr<Field> start(Kind kind, const QString& text);

    qint64 pid() const { return m_target ? m_target->pid() : m_process->pid(); }
    testsupport::Target* target() const { return m_target.get(); }
    ChildProcess& process() { return m_target ? m_target->process() : *m_process; }
    bool selectLastWord() { return testsupport::key(QStringLiteral("End ctrl+shift+Left")); }
    // Contents as the program itself reports them (after Return), where it can.
    std::optional<QString> programText(int timeoutMs = 10000);

private:
    Kind m_kind = Kind::Gtk3;
    std::unique_ptr<testsupport::Target> m_target;
    std::unique_ptr<ChildProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_dir;
};

std::unique_ptr<Field> Field::start(Kind kind, const QString& text)
{
    auto field = std::make_unique<Field>();
    field->m_kind = kind;
    switch (kind) {
    case Kind::Gtk3:
        field->m_target = testsupport::startGtkEntry(text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::Gtk4:
        field->m_target = testsupport::startGtk4Entry(text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::ReadOnly:
        field->m_target = testsupport::startReadOnlyA11yEntry(text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::Tk:
        field->m_target = testsupport::startNoAccessibilityEntry(text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::Unwritable:
        field->m_target = testsupport::startTarget(testsupport::TargetKind::UnwritableField, text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::SlowInsert:
        field->m_target = testsupport::startTarget(testsupport::TargetKind::SlowInsertField, text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::Terminal:
        field->m_target = testsupport::startVteTerminal(text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::Geany:
        field->m_target = testsupport::startGeany(text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::Kate:
        field->m_target = testsupport::startKate(text);
        return field->m_target ? std::move(field) : nullptr;
    case Kind::Emacs:
        field->m_target = testsupport::startEmacs(text);
        return field->m_target ? std::move(field) : nullptr;
    default:
        break;
    }

    const QString title =
        QStringLiteral("quorvel-atspi-") + QString::number(QRandomGenerator::global()->generate());
    field->m_process = std::make_unique<ChildProcess>();
    field->m_dir = std::make_unique<QTemporaryDir>();
    bool started = false;
    if (kind == Kind::QtWidgets) {
        started = field->m_process->start(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--line-edit-fixture"), title,
                                           QString::fromLatin1(text.toUtf8().toHex())},
                                          targetEnv, targetUnset);
    } else if (kind == Kind::QtQuick) {
        QFile qml(field->m_dir->path() + QStringLiteral("/field.qml"));
        if (!qml.open(QIODevice::WriteOnly))
            return nullptr;
        qml.write(QStringLiteral(
                      "import QtQuick\nimport QtQuick.Controls\n"
                      "ApplicationWindow { visible: true; width: 420; height: 60; title: \"%1\"\n"
                      "  TextField { anchors.fill: parent; focus: true; text: \"%2\" } }\n")
                      .arg(title, text)
                      .toUtf8());
        qml.close();
        started = field->m_process->start(QStringLiteral("/usr/lib/qt6/bin/qml"), {qml.fileName()},
                                          targetEnv, targetUnset);
    } else if (kind == Kind::Password) {
        started = field->m_process->start(
            QStringLiteral("zenity"),
            {QStringLiteral("--password"), QStringLiteral("--title=") + title}, targetEnv,
            targetUnset);
    }
    if (!started)
        return nullptr;
    const auto window = testsupport::waitForWindow(
        QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$'), 20000,
        field->pid());
    if (!window || !testsupport::activateWindow(*window))
        return nullptr;
    if (!testsupport::focusedAccessibleText(field->pid(), 20000))
        return nullptr;
    return field;
}

std::optional<QString> Field::programText(int timeoutMs)
{
    if (m_target)
        return m_target->readFieldText(timeoutMs);
    if (m_kind != Kind::QtWidgets)
        return std::nullopt;
    const qsizetype from = m_process->output().size();
    if (!testsupport::key(QStringLiteral("Return")) ||
        !m_process->waitForOutput(QStringLiteral("\n"), timeoutMs, from))
        return std::nullopt;
    const QByteArray out = m_process->output();
    const qsizetype start = out.indexOf("text: ", from);
    const qsizetype end = out.indexOf('\n', start);
    if (start < 0 || end < 0)
        return std::nullopt;
    QString line = QString::fromUtf8(out.mid(start + 6, end - start - 6));
    line.replace(QLatin1String("\\n"), QLatin1String("\n"))
        .replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return line;
}

// The focused element, waited for: a program that has just taken the focus may take a moment
// to report it.
int waitForFocus(AtspiAccessibility& backend, qint64 pid, ElementPtr* element,
                 int expected = ax::Success)
{
    int code = ax::Failure;
    testsupport::waitUntil(
        [&] {
            code = backend.focusedElement(pid, element);
            return code == expected;
        },
        10000);
    return code;
}

// Waits until the selection, as the backend reads it, is the expected one.
bool waitForSelection(AtspiAccessibility& backend, const ElementPtr& element,
                      const QString& expected, QString* last)
{
    return testsupport::waitUntil(
        [&] { return backend.selectedText(element, last) == ax::Success && *last == expected; },
        5000);
}

// The field as the test's own AT-SPI code reads it, once it holds the expected text (or the
// last reading at the deadline).
std::optional<testsupport::AccessibleText> waitForFieldText(qint64 pid, const QString& expected)
{
    std::optional<testsupport::AccessibleText> last;
    testsupport::waitUntil(
        [&] {
            last = testsupport::focusedAccessibleText(pid, 1000);
            return last && last->text == expected;
        },
        5000);
    return last;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestAtspiBackend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void trust_data();
    void trust();
    void trustFollowsTheBusSwitchedOffElsewhere();
    void noSessionBus();

    void focusedElementByPid_data();
    void focusedElementByPid();
    void selectionReadsBack_data();
    void selectionReadsBack();
    void replaceSelection_data();
    void replaceSelection();
    void selectionIsSetAgain_data();
    void selectionIsSetAgain();
    void refusals_data();
    void refusals();
    void unresponsiveAndEndedPrograms_data();
    void unresponsiveAndEndedPrograms();
    void writesAreReadBack_data();
    void writesAreReadBack();
    void elementKinds_data();
    void elementKinds();
};

void TestAtspiBackend::initTestCase()
{
    REQUIRE_DESKTOP_SESSION();
}

void TestAtspiBackend::init()
{
    // Qt programs export their widgets only while the bus is switched on.
    QVERIFY(testsupport::setAccessibilityEnabled(true));
}

void TestAtspiBackend::trust_data()
{
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("enabledAfter");
    QTest::newRow("off, asked without prompt: stays off") << false << false << false << false;
    QTest::newRow("off, the prompt switches the bus on") << false << true << true << true;
    QTest::newRow("on, without prompt") << true << false << true << true;
    QTest::newRow("on, with prompt") << true << true << true << true;
}

void TestAtspiBackend::trust()
{
    QFETCH(bool, enabledBefore);
    QFETCH(bool, prompt);
    QFETCH(bool, trusted);
    QFETCH(bool, enabledAfter);
    QVERIFY(testsupport::setAccessibilityEnabled(enabledBefore));
    AtspiAccessibility backend;
    QCOMPARE(backend.isProcessTrusted(prompt), trusted);
    QCOMPARE(testsupport::accessibilityEnabled(), std::optional<bool>(enabledAfter));
    QCOMPARE(backend.isProcessTrusted(false), enabledAfter);
}

// Someone else switching the bus off is seen without asking for trust again.
void TestAtspiBackend::trustFollowsTheBusSwitchedOffElsewhere()
{
    auto field = Field::start(Kind::Gtk3, QStringLiteral("hello brave world"));
    QVERIFY(field);
    AtspiAccessibility backend;
    QVERIFY(backend.isProcessTrusted(false));
    ElementPtr element;
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);

    QVERIFY(testsupport::setAccessibilityEnabled(false));
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromLatin1(codeName(backend.focusedElement(field->pid(), &element))),
        QStringLiteral("ApiDisabled"), 5000);
    QVERIFY(!element);
    QVERIFY(!backend.isProcessTrusted(false));
}

void TestAtspiBackend::noSessionBus()
{
    QTemporaryDir dir;
    ChildProcess child;
    QVERIFY(child.start(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--bus-check")},
        {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
          QStringLiteral("unix:path=") + dir.path() + QStringLiteral("/no-such-socket")}},
        {QStringLiteral("AT_SPI_BUS_ADDRESS")}));
    QVERIFY2(child.waitForFinished(10000), "the backend hung without a session bus");
    QCOMPARE(QString::fromUtf8(child.standardOutput()).trimmed(),
             QStringLiteral("trusted=0 focus=ApiDisabled"));
}

void TestAtspiBackend::focusedElementByPid_data()
{
    QTest::addColumn<bool>("backendFirst");
    QTest::newRow("backend already in use") << true;
    QTest::newRow("backend started after the focus moved") << false;
}

void TestAtspiBackend::focusedElementByPid()
{
    QFETCH(bool, backendFirst);
    // Another accessible program, so the right one must be picked by pid.
    auto other = Field::start(Kind::Gtk3, QStringLiteral("the other program"));
    QVERIFY(other);
    std::unique_ptr<AtspiAccessibility> backend;
    ElementPtr element;
    if (backendFirst) {
        backend = std::make_unique<AtspiAccessibility>();
        COMPARE_CODE(backend->focusedElement(other->pid(), &element), ax::Success);
    }
    auto field = Field::start(Kind::Gtk3, QStringLiteral("hello brave world"));
    QVERIFY(field);
    if (!backend)
        backend = std::make_unique<AtspiAccessibility>();
    COMPARE_CODE(waitForFocus(*backend, field->pid(), &element), ax::Success);
    QVERIFY(element);
    // zenity selects its whole entry when it takes the focus.
    QString selected;
    QVERIFY2(waitForSelection(*backend, element, QStringLiteral("hello brave world"), &selected),
             qPrintable(selected));

    // The focus moving on inside the program is followed: the entry found a moment ago is
    // not handed out again once it has lost the focus.
    QVERIFY(testsupport::key(QStringLiteral("Tab")));
    ElementPtr moved;
    QTRY_VERIFY_WITH_TIMEOUT(
        backend->focusedElement(field->pid(), &moved) == ax::Success && moved != element, 5000);
    QString nothing;
    COMPARE_CODE(backend->selectedText(moved, &nothing), ax::Unsupported);

    // The other program, now in the background, has nothing focused; a process id that no
    // program on the bus has is not accessible at all.
    ElementPtr none;
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromLatin1(codeName(backend->focusedElement(other->pid(), &none))),
        QStringLiteral("NoValue"), 5000);
    QVERIFY(!none);
    COMPARE_CODE(backend->focusedElement(std::numeric_limits<qint32>::max() - 1, &none),
                 ax::NotAccessible);
    QVERIFY(!none);
}

void TestAtspiBackend::selectionReadsBack_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    const QString lastWord = QStringLiteral("End ctrl+shift+Left");
    QTest::newRow("gtk3: last word") << Kind::Gtk3 << "hello brave world" << lastWord << "world";
    QTest::newRow("gtk3: accented word after non-ascii text")
        << Kind::Gtk3 << QStringLiteral("日本語 crème naïve") << lastWord
        << QStringLiteral("naïve");
    QTest::newRow("gtk3: whole text with emoji, unchanged")
        << Kind::Gtk3 << QStringLiteral("  héllo 👍 wörld ") << "ctrl+a"
        << QStringLiteral("  héllo 👍 wörld ");
    QTest::newRow("gtk3: nothing selected") << Kind::Gtk3 << "hello brave world"
                                            << "End"
                                            << "";
    QTest::newRow("gtk4: last word after emoji")
        << Kind::Gtk4 << QStringLiteral("👍 hello wörld") << lastWord << QStringLiteral("wörld");
    QTest::newRow("qt widgets: last word after emoji")
        << Kind::QtWidgets << QStringLiteral("👍 日本 hello wörld") << lastWord
        << QStringLiteral("wörld");
    QTest::newRow("qt quick: last word")
        << Kind::QtQuick << "hello brave world" << lastWord << "world";
}

void TestAtspiBackend::selectionReadsBack()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    auto field = Field::start(kind, text);
    QVERIFY(field);
    AtspiAccessibility backend;
    ElementPtr element;
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);
    QVERIFY(testsupport::key(keys));
    QString selected;
    QVERIFY2(waitForSelection(backend, element, expected, &selected), qPrintable(selected));
}

void TestAtspiBackend::replaceSelection_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    const QString lastWord = QStringLiteral("End ctrl+shift+Left");
    const QString mixed = QStringLiteral("naïve café 日本語 👍");
    struct Toolkit {
        const char* name;
        Kind kind;
    };
    for (const Toolkit& t : {Toolkit{"gtk3", Kind::Gtk3}, Toolkit{"gtk4", Kind::Gtk4},
                             Toolkit{"qt widgets", Kind::QtWidgets}}) {
        const QByteArray n(t.name);
        QTest::newRow(n + ": ascii word") << t.kind << "hello brave world" << lastWord << "world"
                                          << "there"
                                          << "hello brave there";
        QTest::newRow(n + ": non-ascii replacement")
            << t.kind << "hello brave world" << lastWord << "world" << mixed
            << (QStringLiteral("hello brave ") + mixed);
        QTest::newRow(n + ": after non-ascii text")
            << t.kind << QStringLiteral("👍 ünï 日本 brave world") << lastWord << "world"
            << QStringLiteral("wörld") << QStringLiteral("👍 ünï 日本 brave wörld");
        QTest::newRow(n + ": empty replacement deletes")
            << t.kind << "hello brave world" << lastWord << "world"
            << ""
            << "hello brave ";
        QTest::newRow(n + ": nothing selected inserts at the caret")
            << t.kind << "hello brave world"
            << "End"
            << "" << QStringLiteral(" 👍 again") << QStringLiteral("hello brave world 👍 again");
    }
}

void TestAtspiBackend::replaceSelection()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QString, selected);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    auto field = Field::start(kind, text);
    QVERIFY(field);
    AtspiAccessibility backend;
    ElementPtr element;
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);
    QVERIFY(testsupport::key(keys));
    // The selection the keys made, before writing over it.
    QString now;
    QVERIFY2(waitForSelection(backend, element, selected, &now), qPrintable(now));

    COMPARE_CODE(backend.setSelectedText(element, replacement), ax::Success);

    // The test's own AT-SPI reading: the text, and the caret just after the new text.
    const auto after = waitForFieldText(field->pid(), expected);
    QVERIFY(after);
    QCOMPARE(after->text, expected);
    const int start = int(text.left(text.size() - selected.size()).toUcs4().size());
    if (kind != Kind::QtWidgets) // Qt's bridge counts its caret in UTF-16 units
        QCOMPARE(after->caret, start + int(replacement.toUcs4().size()));
    QCOMPARE(after->selectionStart, -1);

    // What the program itself holds.
    if (kind != Kind::Gtk4) {
        const auto fromProgram = field->programText();
        QVERIFY(fromProgram);
        QCOMPARE(*fromProgram, expected);
    }
}

// A selection read with its offsets is selected again from those offsets: after the field let
// go of it (a caret only), and over another selection. The text around it reads back from the
// same offsets. Qt 6.4's Quick fields answer the selection call and change nothing; only the
// reading is theirs here.
void TestAtspiBackend::selectionIsSetAgain_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("meanwhile");
    struct Toolkit {
        const char* name;
        Kind kind;
    };
    for (const Toolkit& t :
         {Toolkit{"gtk3", Kind::Gtk3}, Toolkit{"gtk4", Kind::Gtk4},
          Toolkit{"qt widgets", Kind::QtWidgets}, Toolkit{"qt quick", Kind::QtQuick}}) {
        const QByteArray n(t.name);
        QTest::newRow(n + ": caret only")
            << t.kind << QStringLiteral("👍 ünï 日本 brave wörld") << QStringLiteral("Home");
        if (t.kind != Kind::QtQuick)
            QTest::newRow(n + ": another selection")
                << t.kind << QStringLiteral("hello brave wörld")
                << QStringLiteral("Home shift+Right");
    }
}

void TestAtspiBackend::selectionIsSetAgain()
{
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    QFETCH(QString, meanwhile);
    auto field = Field::start(kind, text);
    QVERIFY(field);
    AtspiAccessibility backend;
    ElementPtr element;
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);
    QVERIFY(testsupport::key(QStringLiteral("End ctrl+shift+Left")));
    QString now;
    QVERIFY2(waitForSelection(backend, element, QStringLiteral("wörld"), &now), qPrintable(now));
    TextRange read;
    COMPARE_CODE(backend.selectedText(element, &now, &read), ax::Success);
    QCOMPARE(now, QStringLiteral("wörld"));

    QVERIFY(testsupport::key(meanwhile));
    QVERIFY(testsupport::waitUntil(
        [&] { return backend.selectedText(element, &now) == ax::Success && now != "wörld"; },
        5000));
    // The same offsets read the same text, and the text before and after it.
    QString part;
    COMPARE_CODE(backend.text(element, read, &part), ax::Success);
    QCOMPARE(part, QStringLiteral("wörld"));
    COMPARE_CODE(backend.text(element, {0, read.start}, &part), ax::Success);
    QCOMPARE(part, text.left(text.size() - 5));
    COMPARE_CODE(backend.text(element, {read.end, -1}, &part), ax::Success);
    QCOMPARE(part, QString());
    if (kind == Kind::QtQuick)
        return;

    COMPARE_CODE(backend.setSelection(element, read), ax::Success);
    TextRange range;
    QVERIFY2(testsupport::waitUntil(
                 [&] {
                     return backend.selectedText(element, &now, &range) == ax::Success &&
                            now == QStringLiteral("wörld");
                 },
                 5000),
             qPrintable(now));
    QCOMPARE(range, read);
    // The program's own selection, not only its accessible one: a cut takes it.
    QVERIFY(testsupport::key(QStringLiteral("ctrl+x")));
    const QString cut = text.left(text.size() - 5);
    const auto after = waitForFieldText(field->pid(), cut);
    QVERIFY(after);
    QCOMPARE(after->text, cut);
}

void TestAtspiBackend::refusals_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("write"); // 0: not tried
    QTest::newRow("tk: not on the bus") << Kind::Tk << ax::NotAccessible << 0 << 0;
    QTest::newRow("read-only gtk3 view")
        << Kind::ReadOnly << ax::Success << ax::Success << ax::Unsupported;
    QTest::newRow("qt quick field without EditableText")
        << Kind::QtQuick << ax::Success << ax::Success << ax::Unsupported;
    QTest::newRow("password entry: not read")
        << Kind::Password << ax::Success << ax::Unsupported << 0;
}

void TestAtspiBackend::refusals()
{
    QFETCH(Kind, kind);
    QFETCH(int, focus);
    QFETCH(int, read);
    QFETCH(int, write);
    auto field = Field::start(kind, QStringLiteral("hello brave world"));
    QVERIFY(field);
    AtspiAccessibility backend;
    ElementPtr element;
    if (focus != ax::Success) {
        QVERIFY(!testsupport::isAccessibleApplication(field->pid()));
        COMPARE_CODE(backend.focusedElement(field->pid(), &element), focus);
        QVERIFY(!element);
        return;
    }
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);
    if (kind == Kind::Password)
        QVERIFY(testsupport::typeText(QStringLiteral("secret words")));
    QVERIFY(testsupport::key(QStringLiteral("ctrl+a")));
    QString selected;
    QTRY_COMPARE_WITH_TIMEOUT(
        QString::fromLatin1(codeName(backend.selectedText(element, &selected))),
        QString::fromLatin1(codeName(read)), 5000);
    if (read == ax::Unsupported)
        QVERIFY(selected.isEmpty());
    if (write == ax::Unsupported) {
        COMPARE_CODE(backend.setSelectedText(element, QStringLiteral("replaced")), write);
        const auto after = testsupport::focusedAccessibleText(field->pid());
        QVERIFY(after);
        QCOMPARE(after->text, QStringLiteral("hello brave world"));
    }
}

void TestAtspiBackend::unresponsiveAndEndedPrograms_data()
{
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("expected");
    QTest::newRow("stopped program: cannot complete") << false << ax::CannotComplete;
    QTest::newRow("ended program: invalid element") << true << ax::InvalidElement;
}

void TestAtspiBackend::unresponsiveAndEndedPrograms()
{
    QFETCH(bool, ended);
    QFETCH(int, expected);
    auto field = Field::start(Kind::Gtk3, QStringLiteral("hello brave world"));
    QVERIFY(field);
    AtspiAccessibility backend;
    ElementPtr element;
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);
    const qint64 pid = field->pid();
    if (ended) {
        field->process().stop();
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::isAccessibleApplication(pid), 5000);
    } else {
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    }
    QString selected;
    COMPARE_CODE(backend.selectedText(element, &selected), expected);
    COMPARE_CODE(backend.setSelectedText(element, QStringLiteral("x")), expected);
    ElementPtr again;
    const int focus = backend.focusedElement(pid, &again);
    if (!ended) {
        COMPARE_CODE(focus, ax::CannotComplete);
        ::kill(pid_t(pid), SIGCONT);
    } else {
        COMPARE_CODE(focus, ax::NotAccessible);
    }
    QVERIFY(!again);
}

// A write is what reading the field back shows, not what the program answered.
void TestAtspiBackend::writesAreReadBack_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("after");
    QTest::newRow("answered success, changed nothing")
        << Kind::Unwritable << ax::NotApplied << "hello brave world";
    // The read-back waits behind the insert, so it tells what the insert did: no second one.
    QTest::newRow("insert answered too late, read back once done")
        << Kind::SlowInsert << ax::Success << "hello brave there";
    QTest::newRow("a field that does what it answers")
        << Kind::QtWidgets << ax::Success << "hello brave there";
}

void TestAtspiBackend::writesAreReadBack()
{
    QFETCH(Kind, kind);
    QFETCH(int, expected);
    QFETCH(QString, after);
    auto field = Field::start(kind, QStringLiteral("hello brave world"));
    QVERIFY(field);
    AtspiAccessibility backend;
    ElementPtr element;
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);
    QVERIFY(field->selectLastWord());
    QString now;
    QVERIFY2(waitForSelection(backend, element, QStringLiteral("world"), &now), qPrintable(now));

    COMPARE_CODE(backend.setSelectedText(element, QStringLiteral("there")), expected);
    const auto fromProgram = field->programText();
    QVERIFY(fromProgram);
    QCOMPARE(*fromProgram, after);
}

// What the focused element is: a terminal's screen is known for one, whatever the program is
// called, and takes no write; an editor's document is an editable text also beside the
// terminal the same program holds (Kate's inside the containers Qt marks focused around it).
void TestAtspiBackend::elementKinds_data()
{
    QTest::addColumn<Kind>("kind");
    // The focus at start, then after each move to the terminal pane and back.
    QTest::addColumn<QList<ElementKind>>("kinds");
    using K = ElementKind;
    QTest::newRow("termit's screen") << Kind::Terminal << QList<K>{K::Terminal};
    QTest::newRow("a GTK entry") << Kind::Gtk3 << QList<K>{K::EditableText};
    QTest::newRow("a Qt Widgets line edit") << Kind::QtWidgets << QList<K>{K::EditableText};
    QTest::newRow("a read-only GTK view") << Kind::ReadOnly << QList<K>{K::Other};
    QTest::newRow("Emacs's buffer, drawn by Emacs") << Kind::Emacs << QList<K>{K::Other};
    QTest::newRow("Geany: document, terminal pane, document")
        << Kind::Geany << QList<K>{K::EditableText, K::Terminal, K::EditableText};
    QTest::newRow("Kate: document, terminal panel, document with the panel hidden")
        << Kind::Kate << QList<K>{K::EditableText, K::Terminal, K::EditableText};
}

void TestAtspiBackend::elementKinds()
{
    QFETCH(Kind, kind);
    QFETCH(QList<ElementKind>, kinds);
    auto field = Field::start(kind, QStringLiteral("hello brave world"));
    QVERIFY(field);
    AtspiAccessibility backend;
    ElementPtr element;
    COMPARE_CODE(waitForFocus(backend, field->pid(), &element), ax::Success);
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        if (i > 0)
            QVERIFY(i % 2 ? field->target()->focusTerminalPane()
                          : field->target()->focusDocument());
        const ElementKind expected = kinds.at(i);
        QTRY_VERIFY_WITH_TIMEOUT(backend.focusedElement(field->pid(), &element) == ax::Success &&
                                     backend.kindOf(element) == expected,
                                 5000);
        if (expected == ElementKind::Terminal) {
            // Nothing beyond what the program typed into its terminal itself (Kate's cd).
            const QByteArray before = field->target()->received();
            COMPARE_CODE(backend.setSelectedText(element, QStringLiteral("typed")),
                         ax::Unsupported);
            QCOMPARE(field->target()->received(), before);
        } else if (expected == ElementKind::EditableText) {
            // The element found is the one the keys go to: its selection follows them.
            QVERIFY(field->selectLastWord());
            QString selected;
            QVERIFY2(waitForSelection(backend, element, QStringLiteral("world"), &selected),
                     qPrintable(selected));
        }
    }
}

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--line-edit-fixture") == 0)
        return runLineEditFixture(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--bus-check") == 0)
        return runBusCheck(argc, argv);
    // The test drives other programs; it must not itself turn up on the accessibility bus.
    qputenv("NO_AT_BRIDGE", "1");
    QCoreApplication app(argc, argv);
    TestAtspiBackend test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_atspi_backend.moc"
