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

// The last selection read through the copy road, and whose it was: what a paste into a program
// off the accessibility bus takes the place of.
struct CopiedSelection {
    qint64 pid = 0;
    quint64 windowId = 0;
    QString text;
};
std::optional<CopiedSelection> lastCopied;

// How long a selection asked for (a select-all, or a range over the bus) is waited for: a field
// shows it within a few event-loop turns.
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
// exact: the same text elsewhere in the field is not it.
int reselect(const platform::ElementPtr& element, const ReadSelection& read, bool exact = false)
{
    auto& accessibility = *platform::current().accessibility;
    QString now;
    platform::TextRange at;
    int code = accessibility.selectedText(element, &now, &at);
    if (code == Success && now == read.text && (!exact || at == read.range))
        return Success;
    if (code == platform::ax::CannotComplete)
        return code;
    code = accessibility.setSelection(element, read.range);
    // GTK 4's text view selects on AddSelection but never answers it, and Firefox answers
    // before its page has moved the selection: what the field shows within a moment tells.
    if (code != Success && code != platform::ax::CannotComplete) {
        log(QStringLiteral("Selection could not be set again: ") + QString::number(code));
        return code;
    }
    auto& queue = *platform::current().mainQueue;
    QElapsedTimer window;
    window.start();
    for (int i = 0;; ++i) {
        if (const int shown = accessibility.selectedText(element, &now, &at); shown != Success)
            return shown;
        if (now == read.text && (!exact || at == read.range))
            break;
        if (i >= selectAllPolls || window.elapsed() >= selectAllWindowMs)
            return platform::ax::NotApplied;
        queue.sleep(selectAllPollInterval);
    }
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

// A write puts the rewrite in place of the selection, or an undo puts the original back in
// place of the rewrite.
enum class Mode { Replace, Undo };

// Why nothing was written.
enum class Why {
    NoWindow,
    NoField,
    Terminal,
    SelectionGone,
    Unconfirmed,
    NoKeys,
    FocusLeft,
    NotTaken,
    ClipboardKept,
    // Undo only:
    WindowGone,
    Unreadable,
    NotSelectable,
    NotTakenBack,
};

// What the user is told, with %1 the program's name, for a replace and for an undo; shown in
// the user's language (said()).
struct Wording {
    Why why;
    const char* replace;
    const char* undo;
};
constexpr Wording wordings[] = {
    {Why::NoWindow,
     QT_TRANSLATE_NOOP("AccessibilityHelper", "Nothing was replaced: no window had the focus."),
     nullptr},
    {Why::NoField,
     QT_TRANSLATE_NOOP("AccessibilityHelper",
                       "Nothing was replaced: Quorvel found no text field with the focus in %1."),
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was undone: the field of %1 that took the rewrite no longer has the focus.")},
    {Why::Terminal,
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was replaced: %1 is a terminal, where text goes to the program running in it."),
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was undone: %1 is a terminal, where text goes to the program running in it.")},
    {Why::SelectionGone,
     QT_TRANSLATE_NOOP("AccessibilityHelper",
                       "Nothing was replaced: the selection in %1 changed since it was read."),
     QT_TRANSLATE_NOOP("AccessibilityHelper",
                       "Nothing was undone: the text in %1 changed since the rewrite went in.")},
    {Why::Unconfirmed,
     QT_TRANSLATE_NOOP("AccessibilityHelper",
                       "%1 did not tell whether it took the rewrite: look there before you paste."),
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "%1 did not tell whether it took the original back: look there before you paste.")},
    {Why::NoKeys,
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was replaced: %1 does not take the rewrite over the accessibility bus, and this "
         "desktop lets Quorvel send no keys."),
     QT_TRANSLATE_NOOP("AccessibilityHelper", "Nothing was undone: %1 took the rewrite as a paste, "
                                              "and this desktop lets Quorvel send no "
                                              "keys.")},
    {Why::FocusLeft,
     QT_TRANSLATE_NOOP("AccessibilityHelper",
                       "Nothing was replaced: the focus left %1 before the paste."),
     QT_TRANSLATE_NOOP("AccessibilityHelper",
                       "Nothing was undone: the focus left %1 before the paste.")},
    {Why::NotTaken,
     QT_TRANSLATE_NOOP("AccessibilityHelper", "Nothing was replaced: %1 did not take the paste."),
     QT_TRANSLATE_NOOP("AccessibilityHelper", "Nothing was undone: %1 did not take the paste.")},
    {Why::ClipboardKept,
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was replaced: the clipboard holds something Quorvel could not save, and pasting "
         "would lose it. Copy the rewrite from here."),
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was undone: the clipboard holds something Quorvel could not save, and pasting "
         "would lose it. Copy something else, then undo again.")},
    {Why::WindowGone, nullptr,
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was undone: the window of %1 that took the rewrite is closed or not in front.")},
    {Why::Unreadable, nullptr,
     QT_TRANSLATE_NOOP("AccessibilityHelper", "Nothing was undone: Quorvel cannot read the text of "
                                              "%1 to check that the rewrite is still "
                                              "there.")},
    {Why::NotSelectable, nullptr,
     QT_TRANSLATE_NOOP("AccessibilityHelper",
                       "Nothing was undone: %1 would not let Quorvel select the rewrite again.")},
    {Why::NotTakenBack, nullptr,
     QT_TRANSLATE_NOOP(
         "AccessibilityHelper",
         "Nothing was undone: %1 did not take the original back over the accessibility bus.")},
};

// What the line goes on to say about the text that was not written.
enum class Then {
    OnClipboard,     // left there, ready to paste
    AlsoOnClipboard, // left there too, in case the program did not take it
    NotOnClipboard,  // something copied since is kept there instead
    Nothing,         // the line already says it
};

// One of the lines of this file in the user's language.
QString said(const char* line)
{
    return QCoreApplication::translate("AccessibilityHelper", line);
}

QString programName(const platform::RunningApplication& app)
{
    if (const OwnKeys* program = ownKeysOf(app.wmClass))
        return program->name;
    return app.localizedName.isEmpty()
               ? said(QT_TRANSLATE_NOOP("AccessibilityHelper", "the program"))
               : app.localizedName;
}

// One of the lines above for this program, ending in what to do with the text.
QString worded(Mode mode, Why why, const platform::RunningApplication& app,
               Then then = Then::OnClipboard)
{
    QString line;
    for (const Wording& wording : wordings)
        if (wording.why == why)
            line = said(mode == Mode::Replace ? wording.replace : wording.undo);
    if (line.contains(QLatin1String("%1")))
        line = line.arg(programName(app));
    const bool undo = mode == Mode::Undo;
    const char* rest = nullptr;
    switch (then) {
    case Then::OnClipboard:
        rest = undo ? QT_TRANSLATE_NOOP("AccessibilityHelper",
                                        "The original is on the clipboard, ready to paste.")
                    : QT_TRANSLATE_NOOP("AccessibilityHelper",
                                        "The rewrite is on the clipboard, ready to paste.");
        break;
    case Then::AlsoOnClipboard:
        rest = undo ? QT_TRANSLATE_NOOP("AccessibilityHelper",
                                        "The original is on the clipboard as well.")
                    : QT_TRANSLATE_NOOP("AccessibilityHelper",
                                        "The rewrite is on the clipboard as well.");
        break;
    case Then::NotOnClipboard:
        rest = undo ? QT_TRANSLATE_NOOP("AccessibilityHelper",
                                        "The clipboard keeps what was copied since, so the "
                                        "original is not on it.")
                    : QT_TRANSLATE_NOOP("AccessibilityHelper", "Copy the rewrite from here.");
        break;
    case Then::Nothing:
        break;
    }
    return rest ? line + QLatin1Char(' ') + said(rest) : line;
}

// What a program whose Ctrl+V is not paste is told.
QString ownKeysLine(Mode mode, const OwnKeys& program)
{
    return said(mode == Mode::Replace
                    ? QT_TRANSLATE_NOOP("AccessibilityHelper",
                                        "Nothing was replaced: in %1, Ctrl+V is a command of its "
                                        "own, so Quorvel sent no keys. The rewrite is on the "
                                        "clipboard: paste it with %2 or Edit ▸ Paste.")
                    : QT_TRANSLATE_NOOP("AccessibilityHelper",
                                        "Nothing was undone: in %1, Ctrl+V is a command of its "
                                        "own, so Quorvel sent no keys. The original is on the "
                                        "clipboard: paste it with %2 or Edit ▸ Paste."))
        .arg(program.name, program.paste);
}

void tell(const RefusalHandler& refused, const QString& line)
{
    if (refused)
        refused(line);
}

// Nothing was written: the text goes on the clipboard as Copy puts it there (for keeps, not
// marked as passing), and the user is told why and what to do with it.
void refuse(Mode mode, const QString& text, const QString& line, const RefusalHandler& refused)
{
    platform::current().pasteboard->setText(text);
    log(mode == Mode::Replace ? QStringLiteral("Rewrite left on the clipboard")
                              : QStringLiteral("Original left on the clipboard"));
    tell(refused, line);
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

// What a write came to when it returned.
enum class Outcome { Written, Pasting, Refused, ClipboardInUse };

// One write into the frontmost program's focused element: a replace, or an undo.
struct Job {
    Mode mode = Mode::Replace;
    QString text; // what goes in
    // The roads it may take: an undo takes the one its replace took.
    bool accessible = true;
    bool paste = true;
    RefusalHandler refused;
    ReplacedHandler replaced;
};

// Where `written` lies from `start` on, in the element's own offsets. Those count characters in
// some toolkits and UTF-16 units in others: only one of the two lengths holds exactly the text.
std::optional<platform::TextRange> rangeOf(const platform::ElementPtr& element, int start,
                                           const QString& written)
{
    QList<int> lengths{int(written.size())};
    if (const int characters = int(written.toUcs4().size()); characters != lengths.first())
        lengths.append(characters);
    for (const int length : lengths) {
        const platform::TextRange range{start, start + length};
        QString there;
        if (platform::current().accessibility->text(element, range, &there) == Success &&
            there == written)
            return range;
    }
    return std::nullopt;
}

// What the element holds on either side of a range: one offset before it and one after it,
// empty at either end of the text.
std::optional<std::pair<QString, QString>> neighboursOf(const platform::ElementPtr& element,
                                                        const platform::TextRange& range)
{
    auto& accessibility = *platform::current().accessibility;
    QString before;
    QString after;
    if ((range.start > 0 &&
         accessibility.text(element, {range.start - 1, range.start}, &before) != Success) ||
        accessibility.text(element, {range.end, range.end + 1}, &after) != Success)
        return std::nullopt;
    return std::pair(before, after);
}

// The text went in: where it lies now, read back with what borders it, so that an undo can
// tell that it is still there as it went in. False when it cannot be found there.
bool readBack(Replacement& record)
{
    if (!record.element)
        return true; // nothing can be read back from such a program, now or later
    const auto range = rangeOf(record.element, record.start, record.written);
    const auto neighbours = range ? neighboursOf(record.element, *range) : std::nullopt;
    if (!neighbours) {
        log(QStringLiteral("What was written could not be read back, no undo for it"));
        return false;
    }
    std::tie(record.before, record.after) = *neighbours;
    return true;
}

// The paste road: pasteText over the selection through the clipboard, which gets back what it
// held once the paste is in. `check`: where the paste goes, to tell afterwards whether the
// program took it; `record`: where it went in, for an undo.
Outcome paste(const Job& job, const platform::RunningApplication& app, const QString& pasteText,
              const std::optional<PasteCheck>& check, std::optional<Replacement> record)
{
    auto& p = platform::current();
    const Mode mode = job.mode;
    const QString& text = job.text;
    const RefusalHandler& refused = job.refused;
    // A paste that cannot be sent is not reported as a replace.
    if (const QString reason = p.keySynth->unavailableReason(); !reason.isEmpty()) {
        fail(QStringLiteral("No synthetic keys here, not pasting: ") + reason);
        refuse(mode, text, worded(mode, Why::NoKeys, app), refused);
        return Outcome::Refused;
    }

    auto& board = *p.pasteboard;
    const platform::PasteboardSnapshot saved = board.snapshot();
    if (!saved.complete) {
        fail(QStringLiteral("Clipboard could not be saved whole, not pasting"));
        tell(refused, worded(mode, Why::ClipboardKept, app, Then::Nothing));
        return Outcome::ClipboardInUse;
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
    // The paste did not happen: the text stays on the clipboard for the user, unless they
    // copied something else meanwhile.
    auto leave = [mode, text, stillOurs, refused](Why why,
                                                  const platform::RunningApplication& app) {
        if (stillOurs())
            refuse(mode, text, worded(mode, why, app), refused);
        else
            tell(refused, worded(mode, why, app, Then::NotOnClipboard));
    };
    auto restore = [saved, stillOurs](bool announce) {
        if (saved.isEmpty() || !stillOurs())
            return;
        platform::current().pasteboard->restore(saved);
        if (announce)
            log(QStringLiteral("Clipboard restored"));
    };
    const ReplacedHandler replaced = job.replaced;
    const platform::RunningApplication target = app;
    p.mainQueue->after(pasteDelay, [restore, leave, target, check, record, replaced] {
        auto& p = platform::current();
        // The keys go to whatever has the focus now: not to another window, nor a terminal.
        const auto now = p.workspace->frontmostApplication();
        if (!now || now->windowId != target.windowId || focusOf(*now).isTerminal) {
            fail(QStringLiteral("Frontmost app changed, ⌘V not sent"));
            leave(Why::FocusLeft, target);
            return;
        }
        log(QStringLiteral("Sending ⌘V"));
        p.keySynth->postControlChord(platform::keys::KeyV);
        log(QStringLiteral("⌘V sent"));
        p.mainQueue->after(
            restoreDelay, [restore, leave, target, check, record, replaced]() mutable {
                if (check && pasteNotTaken(*check)) {
                    fail(QStringLiteral("The field still holds the selection, the paste was not "
                                        "taken"));
                    leave(Why::NotTaken, target);
                    return;
                }
                // Read back before the clipboard changes again: a program that follows the
                // clipboard (Kate keeps a history of it) is busy with that for a while.
                const bool known = record && readBack(*record);
                restore(true);
                if (known)
                    replaced(*record);
            });
    });
    return Outcome::Pasting;
}

// `read`: where the text goes, when it is known (the selection the rewrite was made from, or
// for an undo where the rewrite lies); `copied`: what the copy road read from this window.
Outcome write(const Job& job, const platform::RunningApplication& app, const Focus& focus,
              std::optional<ReadSelection> read, std::optional<QString> copied = std::nullopt)
{
    auto& p = platform::current();
    const Mode mode = job.mode;
    const QString& text = job.text;
    const RefusalHandler& refused = job.refused;
    auto refuseWith = [&](const QString& line) {
        refuse(mode, text, line, refused);
        return Outcome::Refused;
    };
    // Tells where the text went in, for an undo, when it is known what it took the place of.
    auto recorded = [&](Replacement::Road road, const platform::ElementPtr& element, int start,
                        const QString& original, const QString& written) {
        std::optional<Replacement> record;
        if (job.replaced && !original.isEmpty() && !written.isEmpty())
            record = Replacement{road,
                                 app,
                                 app.localizedName.isEmpty() && !ownKeysOf(app.wmClass)
                                     ? QString()
                                     : programName(app),
                                 element,
                                 start,
                                 original,
                                 written};
        return record;
    };

    QString pasteText = text;
    // Ctrl+V there is a command of the program's own, not paste.
    if (focus.ownKeys) {
        fail(QStringLiteral("Frontmost app's Ctrl+V is not paste, not replacing"));
        return refuseWith(ownKeysLine(mode, *focus.ownKeys));
    }
    // Whatever reaches a terminal goes to the program running in it: a Ctrl+V arrives there
    // as a control character, an accessible write as typed input.
    if (focus.isTerminal) {
        fail(QStringLiteral("Frontmost app is a terminal, not replacing"));
        return refuseWith(worded(mode, Why::Terminal, app));
    }
    // The selection the text goes over is no longer the one it is meant for.
    auto selectionGone = [&] {
        if (mode == Mode::Undo) {
            fail(QStringLiteral("What was written could not be selected again, not undoing"));
            return refuseWith(worded(mode, Why::NotSelectable, app));
        }
        fail(QStringLiteral("Selection no longer holds the text that was read, not replacing; "
                            "the rewrite is on the clipboard"));
        return refuseWith(worded(mode, Why::SelectionGone, app));
    };
    // Where the paste goes, where the accessibility bus can tell what was selected there.
    std::optional<PasteCheck> check;
    if (!focus.element) {
        fail(QStringLiteral("Failed to get focused element"));
        // A program that is not on the accessibility bus at all (Tk, many games and
        // toolkits) still takes a paste; its selection was read through the clipboard too.
        if (focus.code != platform::ax::NotAccessible)
            return refuseWith(worded(mode, Why::NoField, app));
        log(QStringLiteral("Not an accessible application, using clipboard fallback..."));
    } else if (const int selected =
                   read ? reselect(focus.element, *read, mode == Mode::Undo) : Success;
               selected != Success) {
        // A program that stopped answering is not sent keys either.
        const std::optional<WholeLine> line = selected == platform::ax::CannotComplete || !job.paste
                                                  ? std::nullopt
                                                  : wholeLineOf(focus.element, *read, text);
        if (!line || !p.keySynth->unavailableReason().isEmpty() ||
            !selectedWholeLine(focus.element, line->now))
            return selectionGone();
        log(QStringLiteral("Selection could not be set again, pasting over the whole line"));
        pasteText = line->rewritten;
        check = PasteCheck{focus.element, 0, line->now, pasteText};
    } else if (!job.accessible) {
        // An undo of a paste pastes back, over the selection set again.
        log(QStringLiteral("Pasting back, as the replace went in..."));
        check = PasteCheck{focus.element, read->range.start, read->text, text};
    } else {
        // What the write goes over, when it is not the selection that was read: what an undo
        // would put back.
        QString selectedBefore;
        platform::TextRange before;
        if (!read && job.replaced &&
            (p.accessibility->selectedText(focus.element, &selectedBefore, &before) != Success ||
             before.end <= before.start))
            selectedBefore.clear();
        log(QStringLiteral("Got focused element, attempting AX replace..."));
        const int written = p.accessibility->setSelectedText(focus.element, text);
        log(QStringLiteral("AX replace result: ") + QString::number(written));
        if (written == Success) {
            util::logLine(mode == Mode::Replace
                              ? QStringLiteral("✅ [AccessibilityHelper] AX replace successful")
                              : QStringLiteral("✅ [AccessibilityHelper] AX undo successful"));
            auto record = read ? recorded(Replacement::Road::Accessible, focus.element,
                                          read->range.start, read->text, text)
                               : recorded(Replacement::Road::Accessible, focus.element,
                                          before.start, selectedBefore, text);
            if (record && readBack(*record))
                job.replaced(*record);
            return Outcome::Written;
        }
        // The text may be in already, or land late: a paste now could put it in twice, or
        // put the restored clipboard in once the program catches up.
        if (written == platform::ax::Unconfirmed || written == platform::ax::CannotComplete) {
            fail(QStringLiteral("AX replace not confirmed, not pasting"));
            return refuseWith(worded(mode, Why::Unconfirmed, app, Then::AlsoOnClipboard));
        }
        // An accessible write is undone by one: the field took it so, and no key is sent.
        if (!job.paste) {
            fail(QStringLiteral("AX undo refused, not pasting"));
            return refuseWith(worded(mode, Why::NotTakenBack, app));
        }
        // A write that changed nothing may still have moved the selection.
        if (read && written == platform::ax::NotApplied &&
            reselect(focus.element, *read, mode == Mode::Undo) != Success)
            return selectionGone();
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

    // Where the paste goes in, once it did: over what was selected there, or what the copy
    // road read from this window.
    std::optional<Replacement> record =
        check    ? recorded(Replacement::Road::Paste, check->element, check->start, check->before,
                            check->pasted)
        : copied ? recorded(Replacement::Road::Paste, nullptr, 0, *copied, pasteText)
                 : std::nullopt;
    return paste(job, app, pasteText, check, record);
}

} // namespace

std::optional<QString> selectedText()
{
    // Asked once: both roads below are about the same window.
    const auto app = platform::current().workspace->frontmostApplication();
    if (!app)
        return std::nullopt; // nobody to copy from, nor to own what a copy would bring
    const Focus focus = focusOf(*app);
    lastRead.reset();
    lastCopied.reset();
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
    auto copied = copiedTextOf(*app);
    if (copied)
        lastCopied = CopiedSelection{app->pid, app->windowId, *copied};
    return copied;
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

bool replaceSelectedText(const QString& text, const RefusalHandler& refused,
                         const ReplacedHandler& replaced)
{
    auto& p = platform::current();
    log(QStringLiteral("replaceSelectedText called with: ") + util::excerpt(text, 50));
    // What was read is good for one replace.
    std::optional<ReadSelection> read = std::exchange(lastRead, std::nullopt);
    std::optional<CopiedSelection> copied = std::exchange(lastCopied, std::nullopt);
    const auto app = p.workspace->frontmostApplication();
    if (!app) {
        fail(QStringLiteral("No frontmost application"));
        refuse(Mode::Replace, text, worded(Mode::Replace, Why::NoWindow, {}), refused);
        return false;
    }
    log(QStringLiteral("Frontmost app: ") + nameOf(*app));

    const Focus focus = focusOf(*app);
    log(QStringLiteral("Focus result: ") + QString::number(focus.code));
    // Where the text was read from, when that is where the focus is now.
    if (read && !isWhereItWasRead(*read, *app, focus))
        read.reset();
    if (copied && (copied->pid != app->pid || copied->windowId != app->windowId))
        copied.reset();
    const Outcome outcome =
        write(Job{Mode::Replace, text, true, true, refused, replaced}, *app, focus, read,
              copied ? std::optional<QString>(copied->text) : std::nullopt);
    return outcome == Outcome::Written || outcome == Outcome::Pasting;
}

UndoResult undoReplacement(const Replacement& replacement, const RefusalHandler& refused)
{
    auto& p = platform::current();
    log(QStringLiteral("undoReplacement called with: ") + util::excerpt(replacement.original, 50));
    const bool accessible = replacement.road == Replacement::Road::Accessible;
    const Job job{Mode::Undo, replacement.original, accessible, !accessible, refused, {}};
    auto refuseWith = [&](Why why, const platform::RunningApplication& app) {
        refuse(Mode::Undo, job.text, worded(Mode::Undo, why, app), refused);
        return UndoResult::Refused;
    };
    const auto app = p.workspace->frontmostApplication();
    if (!app || app->windowId != replacement.app.windowId) {
        fail(QStringLiteral("The window that took the replace is not in front, not undoing"));
        return refuseWith(Why::WindowGone, replacement.app);
    }
    log(QStringLiteral("Frontmost app: ") + nameOf(*app));
    const Focus focus = focusOf(*app);
    log(QStringLiteral("Focus result: ") + QString::number(focus.code));

    std::optional<ReadSelection> at;
    if (!focus.ownKeys && !focus.isTerminal) {
        if (!replacement.element) {
            fail(QStringLiteral("What the program holds cannot be read back, not undoing"));
            return refuseWith(Why::Unreadable, *app);
        }
        if (!focus.element || !replacement.element->isSame(*focus.element)) {
            fail(QStringLiteral("The field that took the replace has not the focus, not undoing"));
            return refuseWith(Why::NoField, *app);
        }
        // Where it went in, as it went in: not moved, not grown into a longer word.
        const auto range = rangeOf(focus.element, replacement.start, replacement.written);
        if (!range || neighboursOf(focus.element, *range) !=
                          std::pair(replacement.before, replacement.after)) {
            fail(QStringLiteral("The field no longer holds what was written, not undoing"));
            return refuseWith(Why::SelectionGone, *app);
        }
        at = ReadSelection{app->pid, app->windowId, focus.element, *range, replacement.written};
    }
    switch (write(job, *app, focus, at)) {
    case Outcome::Written:
        return UndoResult::Written;
    case Outcome::Pasting:
        return UndoResult::Pasting;
    case Outcome::Refused:
        return UndoResult::Refused;
    case Outcome::ClipboardInUse:
        break;
    }
    return UndoResult::ClipboardInUse;
}

} // namespace AccessibilityHelper
