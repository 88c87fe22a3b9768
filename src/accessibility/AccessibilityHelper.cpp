// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/AccessibilityHelper.h"

#include "platform/Accessibility.h"
#include "platform/KeySynth.h"
#include "platform/KeyboardTap.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "util/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <utility>

using platform::ax::Success;

namespace AccessibilityHelper {

namespace {

void log(const QString& line)
{
    util::logLine(QStringLiteral("🔧 [AccessibilityHelper] ") + line);
}

void fail(const QString& line)
{
    util::logLine(QStringLiteral("❌ [AccessibilityHelper] ") + line);
}

QString nameOf(const platform::RunningApplication& app)
{
    return app.localizedName.isEmpty() ? QStringLiteral("Unknown") : app.localizedName;
}

// Programs whose Ctrl+C and Ctrl+V are commands of their own: Emacs's C-c is a prefix that
// waits for the next key (C-c C-c sends a mail), Vim's interrupts and starts a block
// selection. Known by their window class, they are read from PRIMARY and sent no keys.
struct OwnKeys {
    QLatin1String windowClass; // lower case
    QLatin1String name;
    QLatin1String paste; // how the user pastes the clipboard there
};
constexpr OwnKeys ownKeysPrograms[] = {
    {QLatin1String("emacs"), QLatin1String("Emacs"), QLatin1String("C-y")},
    {QLatin1String("xemacs"), QLatin1String("XEmacs"), QLatin1String("C-y")},
    {QLatin1String("gvim"), QLatin1String("gVim"), QLatin1String("\"+p")},
};

const OwnKeys* ownKeysOf(const QString& windowClass)
{
    for (const OwnKeys& program : ownKeysPrograms)
        if (windowClass.compare(program.windowClass, Qt::CaseInsensitive) == 0)
            return &program;
    return nullptr;
}

// What the accessibility bus says about the frontmost program's focused element, and what
// that makes the program for what Quorvel sends it.
struct Focus : platform::FocusedElement {
    const OwnKeys* ownKeys = nullptr;
};

Focus focusOf(const platform::RunningApplication& app)
{
    Focus focus{platform::focusedElementOf(*platform::current().accessibility, app)};
    // The window class is a hint: a text field of the toolkit in such a program (a file
    // dialog) copies and pastes as any other.
    if (focus.kind == platform::ElementKind::Other)
        focus.ownKeys = ownKeysOf(app.wmClass);
    return focus;
}

std::optional<QString> selectedTextOf(const Focus& focus, platform::TextRange* range = nullptr)
{
    if (!focus.element)
        return std::nullopt;
    QString text;
    if (platform::current().accessibility->selectedText(focus.element, &text, range) != Success ||
        text.isEmpty())
        return std::nullopt;
    return text;
}

// The last selection read over the accessibility bus, and where it was. Some fields let go
// of their selection when their window loses the focus to the popup; a replace puts it back
// first, so the rewrite goes where the text it was made from is, not at the caret.
struct ReadSelection {
    qint64 pid = 0;
    quint64 windowId = 0;
    platform::ElementPtr element;
    platform::TextRange range;
    QString text;
};
std::optional<ReadSelection> lastRead;

// How long a select-all is waited for: a field answers it within a few event-loop turns.
constexpr int selectAllPolls = 25;
constexpr double selectAllPollInterval = 0.02;
constexpr int selectAllWindowMs = 500;

// The element being written to, when it is the one the text was read from.
bool isWhereItWasRead(const ReadSelection& read, const platform::RunningApplication& app,
                      const Focus& focus)
{
    return focus.element && read.pid == app.pid && read.windowId == app.windowId &&
           read.element->isSame(*focus.element);
}

// Success when the element's selection is the text that was read, once it was put back where
// it was when the field had let go of it; CannotComplete when the program stopped answering.
int reselect(const platform::ElementPtr& element, const ReadSelection& read)
{
    auto& accessibility = *platform::current().accessibility;
    QString now;
    int code = accessibility.selectedText(element, &now);
    if (code == Success && now == read.text)
        return Success;
    if (code == platform::ax::CannotComplete)
        return code;
    code = accessibility.setSelection(element, read.range);
    if (code != Success) {
        log(QStringLiteral("Selection could not be set again: ") + QString::number(code));
        return code;
    }
    code = accessibility.selectedText(element, &now);
    if (code != Success)
        return code;
    if (now != read.text)
        return platform::ax::NotApplied;
    log(QStringLiteral("Selection set again where the text was read"));
    return Success;
}

// A single-line field that keeps no selection it is given (Qt 6.4's Quick fields answer the
// call and change nothing) still takes Control+A: its whole line, with the rewrite in place of
// the text that was read, can be pasted over all of it. Only while the range still holds that
// text, and only for a line short enough to be put on the clipboard whole.
struct WholeLine {
    QString now;
    QString rewritten;
};
constexpr int maxWholeLine = 10000;

std::optional<WholeLine> wholeLineOf(const platform::ElementPtr& element, const ReadSelection& read,
                                     const QString& text)
{
    auto& accessibility = *platform::current().accessibility;
    QString there;
    QString before;
    QString after;
    if (accessibility.text(element, read.range, &there) != Success || there != read.text ||
        accessibility.text(element, {0, read.range.start}, &before) != Success ||
        accessibility.text(element, {read.range.end, -1}, &after) != Success)
        return std::nullopt;
    const QString now = before + read.text + after;
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
    if (now.size() > maxWholeLine || now.contains(lineBreak))
        return std::nullopt;
    return WholeLine{now, before + text + after};
}

// Control+A, then the field's selection read until it is the whole line.
bool selectedWholeLine(const platform::ElementPtr& element, const QString& line)
{
    auto& p = platform::current();
    if (!p.keySynth->postControlChord(platform::keys::KeyA))
        return false;
    QElapsedTimer window;
    window.start();
    for (int i = 0; i < selectAllPolls && window.elapsed() < selectAllWindowMs; ++i) {
        p.mainQueue->sleep(selectAllPollInterval);
        QString now;
        const int code = p.accessibility->selectedText(element, &now);
        if (code == Success && now == line)
            return true;
        if (code == platform::ax::CannotComplete)
            return false;
    }
    return false;
}

// What the user is told when nothing was written, with %1 the program's name; shown in the
// user's language (said()).
namespace why {
const char* const noWindow =
    QT_TRANSLATE_NOOP("AccessibilityHelper", "Nothing was replaced: no window had the focus.");
const char* const noField = QT_TRANSLATE_NOOP(
    "AccessibilityHelper", "Nothing was replaced: Quorvel found no text field with the focus "
                           "in %1.");
const char* const terminal = QT_TRANSLATE_NOOP(
    "AccessibilityHelper", "Nothing was replaced: %1 is a terminal, where text goes to the "
                           "program running in it.");
const char* const selectionGone = QT_TRANSLATE_NOOP(
    "AccessibilityHelper", "Nothing was replaced: the selection in %1 changed since it "
                           "was read.");
const char* const unconfirmed = QT_TRANSLATE_NOOP(
    "AccessibilityHelper", "%1 did not tell whether it took the rewrite: look there before "
                           "you paste.");
const char* const noKeys = QT_TRANSLATE_NOOP(
    "AccessibilityHelper", "Nothing was replaced: %1 does not take the rewrite over the "
                           "accessibility bus, and this desktop lets Quorvel send no keys.");
const char* const focusLeft = QT_TRANSLATE_NOOP(
    "AccessibilityHelper", "Nothing was replaced: the focus left %1 before the paste.");
const char* const notTaken =
    QT_TRANSLATE_NOOP("AccessibilityHelper", "Nothing was replaced: %1 did not take the paste.");
const char* const clipboardKept = QT_TRANSLATE_NOOP(
    "AccessibilityHelper", "Nothing was replaced: the clipboard holds something Quorvel "
                           "could not save, and pasting would lose it. Copy the rewrite "
                           "from here.");
} // namespace why

const char* const onClipboard =
    QT_TRANSLATE_NOOP("AccessibilityHelper", "The rewrite is on the clipboard, ready to paste.");
const char* const alsoOnClipboard =
    QT_TRANSLATE_NOOP("AccessibilityHelper", "The rewrite is on the clipboard as well.");
const char* const copyFromHere =
    QT_TRANSLATE_NOOP("AccessibilityHelper", "Copy the rewrite from here.");

QString programName(const platform::RunningApplication& app)
{
    if (const OwnKeys* program = ownKeysOf(app.wmClass))
        return program->name;
    return app.localizedName.isEmpty()
               ? QCoreApplication::translate("AccessibilityHelper", "the program")
               : app.localizedName;
}

void tell(const RefusalHandler& refused, const QString& line)
{
    if (refused)
        refused(line);
}

// Nothing was written: the rewrite goes on the clipboard as Copy puts it there (for keeps,
// not marked as passing), and the user is told why and what to do with it.
bool refuse(const QString& text, const QString& line, const RefusalHandler& refused)
{
    platform::current().pasteboard->setText(text);
    log(QStringLiteral("Rewrite left on the clipboard"));
    tell(refused, line);
    return false;
}

// One of the lines above in the user's language.
QString said(const char* line)
{
    return QCoreApplication::translate("AccessibilityHelper", line);
}

// One of the lines above for this program, ending in what to do with the rewrite.
QString worded(const char* line, const platform::RunningApplication& app,
               const char* then = onClipboard)
{
    return said(line).arg(programName(app)) + QLatin1Char(' ') + said(then);
}

// The text that was read is no longer there to be replaced: writing now would put the rewrite
// over something else, or beside the original. The rewrite stays the user's to paste.
bool keepOnClipboard(const QString& text, const platform::RunningApplication& app,
                     const RefusalHandler& refused)
{
    fail(QStringLiteral("Selection no longer holds the text that was read, not replacing; "
                        "the rewrite is on the clipboard"));
    return refuse(text, worded(why::selectionGone, app), refused);
}

// Where a paste went, to tell afterwards whether the field took it: what was selected there,
// and what the paste puts in its place.
struct PasteCheck {
    platform::ElementPtr element;
    int start = 0;
    QString before;
    QString pasted;
};

// Only a field that still holds what was selected, and not the rewrite, certainly refused
// the paste; a field that cannot be read, or holds something else, is left as it is.
bool pasteNotTaken(const PasteCheck& check)
{
    QString there;
    const int length = int(std::max(check.before.size(), check.pasted.size()));
    if (platform::current().accessibility->text(check.element, {check.start, check.start + length},
                                                &there) != Success)
        return false;
    return there.startsWith(check.before) && !there.startsWith(check.pasted);
}

// PRIMARY holds what is highlighted, but only its owner's highlight is the selection of the
// frontmost program: text highlighted earlier elsewhere stays there until someone else takes
// it.
std::optional<QString> primaryTextOf(const platform::RunningApplication& app)
{
    auto& board = *platform::current().pasteboard;
    if (app.pid <= 0 || board.primaryOwnerPid() != app.pid)
        return std::nullopt;
    auto text = board.primaryText(copyWindowMs);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The text a snapshot holds, in the first of the usual text formats it has.
std::optional<QString> textIn(const platform::PasteboardSnapshot& snapshot)
{
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"})
        for (const auto& [format, bytes] : snapshot.formats)
            if (format == QLatin1String(name))
                return QString::fromUtf8(bytes);
    return std::nullopt;
}

std::optional<QString> copiedTextOf(const platform::RunningApplication& app)
{
    auto& p = platform::current();
    auto& board = *p.pasteboard;
    // Every format, not only the text: an image or a file list must survive the copy.
    const platform::PasteboardSnapshot saved = board.snapshot();
    if (!saved.complete) {
        // Clearing now would lose what could not be saved. Most X programs also offer their
        // selection as PRIMARY.
        log(QStringLiteral("Clipboard could not be saved whole, leaving it as it is"));
        return primaryTextOf(app);
    }
    const qint64 counter0 = board.changeCount();
    board.clear();
    p.keySynth->postControlChord(platform::keys::KeyC);

    QElapsedTimer window;
    window.start();
    std::optional<QString> result;
    for (int i = 0; i < copyPollCount && window.elapsed() < copyWindowMs; ++i) {
        p.mainQueue->sleep(copyPollInterval);
        const qint64 seen = board.changeCount();
        if (seen == counter0)
            continue;
        // A clipboard manager refilling the emptied clipboard brings back the user's old
        // text: only the frontmost program's own copy is its selection.
        const QList<qint64> owners = board.ownersSince(counter0);
        if (app.pid <= 0 || !owners.contains(app.pid))
            continue;
        const int left = copyWindowMs - int(window.elapsed());
        auto text = left > 0 ? board.text(left) : std::nullopt;
        // The text is from the owner of that moment only if no other took over meanwhile.
        if (board.changeCount() != seen)
            continue;
        // A manager that took the clipboard after the program's copy holds that copy, unless
        // it was slow to refill the emptied clipboard and brought the old text back after
        // the copy: then what the program copied is gone, and the old text is not it.
        if (text && owners.constLast() != app.pid && text == textIn(saved)) {
            log(QStringLiteral("Clipboard manager brought the old clipboard back after the copy, "
                               "not taking it as the selection"));
            continue;
        }
        if (text && !text->isEmpty()) {
            result = std::move(text);
            break;
        }
    }
    if (!saved.isEmpty())
        board.restore(saved);
    return result;
}

// Enough for a clipboard manager to answer from memory.
constexpr int restoreReadMs = 300;

} // namespace

std::optional<QString> selectedText()
{
    // Asked once: both roads below are about the same window.
    const auto app = platform::current().workspace->frontmostApplication();
    if (!app)
        return std::nullopt; // nobody to copy from, nor to own what a copy would bring
    const Focus focus = focusOf(*app);
    lastRead.reset();
    platform::TextRange range;
    if (auto text = selectedTextOf(focus, &range)) {
        if (range.end > range.start)
            lastRead = ReadSelection{app->pid, app->windowId, focus.element, range, *text};
        return text;
    }
    // Ctrl+C in a terminal interrupts the program running there; in Emacs it waits for the
    // rest of a command.
    if (focus.ownKeys) {
        log(QString(focus.ownKeys->name) +
            QStringLiteral(": Ctrl+C is not copy there, reading its PRIMARY selection"));
        return primaryTextOf(*app);
    }
    if (focus.isTerminal)
        return primaryTextOf(*app);
    // A program that does not answer the bus in time would take the copy late, after the
    // clipboard is back, and that late copy would replace what was put back.
    if (focus.code == platform::ax::CannotComplete) {
        fail(QStringLiteral("Frontmost app is not answering, not copying"));
        return std::nullopt;
    }
    // No keys on this desktop: clearing the clipboard for a copy that cannot be asked for
    // would only cost the user a second.
    if (!platform::current().keySynth->unavailableReason().isEmpty())
        return std::nullopt;
    return copiedTextOf(*app);
}

std::optional<QString> selectedTextViaAX()
{
    const auto app = platform::current().workspace->frontmostApplication();
    return app ? selectedTextOf(focusOf(*app)) : std::nullopt;
}

std::optional<QString> selectedTextViaClipboard()
{
    const auto app = platform::current().workspace->frontmostApplication();
    return app ? copiedTextOf(*app) : std::nullopt;
}

bool replaceSelectedText(const QString& text, const RefusalHandler& refused)
{
    auto& p = platform::current();
    log(QStringLiteral("replaceSelectedText called with: ") + util::excerpt(text, 50));
    const auto app = p.workspace->frontmostApplication();
    if (!app) {
        fail(QStringLiteral("No frontmost application"));
        return refuse(text, said(why::noWindow) + QLatin1Char(' ') + said(onClipboard), refused);
    }
    log(QStringLiteral("Frontmost app: ") + nameOf(*app));

    const Focus focus = focusOf(*app);
    log(QStringLiteral("Focus result: ") + QString::number(focus.code));
    QString pasteText = text;
    // Where the text was read from is good for one replace.
    std::optional<ReadSelection> read = std::exchange(lastRead, std::nullopt);
    if (read && !isWhereItWasRead(*read, *app, focus))
        read.reset();
    // Ctrl+V there is a command of the program's own, not paste.
    if (focus.ownKeys) {
        fail(QStringLiteral("Frontmost app's Ctrl+V is not paste, not replacing"));
        return refuse(text,
                      QCoreApplication::translate(
                          "AccessibilityHelper",
                          "Nothing was replaced: in %1, Ctrl+V is a command of its own, so "
                          "Quorvel sent no keys. The rewrite is on the clipboard: paste it with "
                          "%2 or Edit ▸ Paste.")
                          .arg(focus.ownKeys->name, focus.ownKeys->paste),
                      refused);
    }
    // Whatever reaches a terminal goes to the program running in it: a Ctrl+V arrives there
    // as a control character, an accessible write as typed input.
    if (focus.isTerminal) {
        fail(QStringLiteral("Frontmost app is a terminal, not replacing"));
        return refuse(text, worded(why::terminal, *app), refused);
    }
    // Where the paste goes, where the accessibility bus can tell what was selected there.
    std::optional<PasteCheck> check;
    if (!focus.element) {
        fail(QStringLiteral("Failed to get focused element"));
        // A program that is not on the accessibility bus at all (Tk, many games and
        // toolkits) still takes a paste; its selection was read through the clipboard too.
        if (focus.code != platform::ax::NotAccessible)
            return refuse(text, worded(why::noField, *app), refused);
        log(QStringLiteral("Not an accessible application, using clipboard fallback..."));
    } else if (const int selected = read ? reselect(focus.element, *read) : Success;
               selected != Success) {
        // A program that stopped answering is not sent keys either.
        const std::optional<WholeLine> line = selected == platform::ax::CannotComplete
                                                  ? std::nullopt
                                                  : wholeLineOf(focus.element, *read, text);
        if (!line || !p.keySynth->unavailableReason().isEmpty() ||
            !selectedWholeLine(focus.element, line->now))
            return keepOnClipboard(text, *app, refused);
        log(QStringLiteral("Selection could not be set again, pasting over the whole line"));
        pasteText = line->rewritten;
        check = PasteCheck{focus.element, 0, line->now, pasteText};
    } else {
        log(QStringLiteral("Got focused element, attempting AX replace..."));
        const int written = p.accessibility->setSelectedText(focus.element, text);
        log(QStringLiteral("AX replace result: ") + QString::number(written));
        if (written == Success) {
            util::logLine(QStringLiteral("✅ [AccessibilityHelper] AX replace successful"));
            return true;
        }
        // The text may be in already, or land late: a paste now could put it in twice, or
        // put the restored clipboard in once the program catches up.
        if (written == platform::ax::Unconfirmed || written == platform::ax::CannotComplete) {
            fail(QStringLiteral("AX replace not confirmed, not pasting"));
            return refuse(text, worded(why::unconfirmed, *app, alsoOnClipboard), refused);
        }
        // A write that changed nothing may still have moved the selection.
        if (read && written == platform::ax::NotApplied &&
            reselect(focus.element, *read) != Success)
            return keepOnClipboard(text, *app, refused);
        // What the paste goes over: the selection that was read, or the one there now.
        QString selectedNow;
        platform::TextRange at;
        if (read)
            check = PasteCheck{focus.element, read->range.start, read->text, text};
        else if (p.accessibility->selectedText(focus.element, &selectedNow, &at) == Success &&
                 at.end > at.start && !selectedNow.isEmpty())
            check = PasteCheck{focus.element, at.start, selectedNow, text};
        log(QStringLiteral("AX failed, using clipboard fallback..."));
    }

    // A paste that cannot be sent is not reported as a replace.
    if (const QString reason = p.keySynth->unavailableReason(); !reason.isEmpty()) {
        fail(QStringLiteral("No synthetic keys here, not pasting: ") + reason);
        return refuse(text, worded(why::noKeys, *app), refused);
    }

    auto& board = *p.pasteboard;
    const platform::PasteboardSnapshot saved = board.snapshot();
    if (!saved.complete) {
        fail(QStringLiteral("Clipboard could not be saved whole, not pasting"));
        tell(refused, said(why::clipboardKept));
        return false;
    }
    board.setText(pasteText, /*transient=*/true);
    const qint64 ours = board.changeCount();
    log(QStringLiteral("Text set to clipboard"));

    // Whether the clipboard still holds the paste: something copied since belongs to the
    // user; a clipboard manager that took the paste over still holds it.
    auto stillOurs = [ours, pasteText] {
        auto& board = *platform::current().pasteboard;
        return board.changeCount() == ours || board.text(restoreReadMs) == pasteText;
    };
    // The paste did not happen: the rewrite stays on the clipboard for the user, unless they
    // copied something else meanwhile.
    auto leave = [text, stillOurs, refused](const char* line,
                                            const platform::RunningApplication& app) {
        if (stillOurs())
            refuse(text, worded(line, app), refused);
        else
            tell(refused, worded(line, app, copyFromHere));
    };
    auto restore = [saved, stillOurs](bool announce) {
        if (saved.isEmpty() || !stillOurs())
            return;
        platform::current().pasteboard->restore(saved);
        if (announce)
            log(QStringLiteral("Clipboard restored"));
    };
    const platform::RunningApplication target = *app;
    p.mainQueue->after(pasteDelay, [restore, leave, target, check] {
        auto& p = platform::current();
        // The keys go to whatever has the focus now: not to another window, nor a terminal.
        const auto now = p.workspace->frontmostApplication();
        if (!now || now->windowId != target.windowId || focusOf(*now).isTerminal) {
            fail(QStringLiteral("Frontmost app changed, ⌘V not sent"));
            leave(why::focusLeft, target);
            return;
        }
        log(QStringLiteral("Sending ⌘V"));
        p.keySynth->postControlChord(platform::keys::KeyV);
        log(QStringLiteral("⌘V sent"));
        p.mainQueue->after(restoreDelay, [restore, leave, target, check] {
            if (check && pasteNotTaken(*check)) {
                fail(QStringLiteral("The field still holds the selection, the paste was not "
                                    "taken"));
                leave(why::notTaken, target);
                return;
            }
            restore(true);
        });
    });
    return true;
}

} // namespace AccessibilityHelper
