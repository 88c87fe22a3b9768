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

// What the accessibility bus says about the frontmost program's focused element.
struct Focus {
    int code = platform::ax::NoValue;
    platform::ElementPtr element;
    bool isTerminal = false;
};

Focus focusOf(const platform::RunningApplication& app)
{
    auto& accessibility = *platform::current().accessibility;
    Focus focus;
    focus.code = accessibility.focusedElement(app.pid, &focus.element);
    if (focus.code != Success)
        focus.element.reset();
    focus.isTerminal = app.isTerminal || (focus.element && accessibility.isTerminal(focus.element));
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

// The text that was read is no longer there to be replaced: writing now would put the rewrite
// over something else, or beside the original. The rewrite stays the user's to paste.
bool keepOnClipboard(const QString& text)
{
    fail(QStringLiteral("Selection no longer holds the text that was read, not replacing; "
                        "the rewrite is on the clipboard"));
    platform::current().pasteboard->setText(text);
    return false;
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
    // Ctrl+C in a terminal interrupts the program running there.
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

bool replaceSelectedText(const QString& text)
{
    auto& p = platform::current();
    log(QStringLiteral("replaceSelectedText called with: ") + util::excerpt(text, 50));
    const auto app = p.workspace->frontmostApplication();
    if (!app) {
        fail(QStringLiteral("No frontmost application"));
        return false;
    }
    log(QStringLiteral("Frontmost app: ") + nameOf(*app));

    const Focus focus = focusOf(*app);
    log(QStringLiteral("Focus result: ") + QString::number(focus.code));
    QString pasteText = text;
    // Where the text was read from is good for one replace.
    std::optional<ReadSelection> read = std::exchange(lastRead, std::nullopt);
    if (read && !isWhereItWasRead(*read, *app, focus))
        read.reset();
    // Whatever reaches a terminal goes to the program running in it: a Ctrl+V arrives there
    // as a control character, an accessible write as typed input.
    if (focus.isTerminal) {
        fail(QStringLiteral("Frontmost app is a terminal, not replacing"));
        return false;
    }
    if (!focus.element) {
        fail(QStringLiteral("Failed to get focused element"));
        // A program that is not on the accessibility bus at all (Tk, many games and
        // toolkits) still takes a paste; its selection was read through the clipboard too.
        if (focus.code != platform::ax::NotAccessible)
            return false;
        log(QStringLiteral("Not an accessible application, using clipboard fallback..."));
    } else if (const int selected = read ? reselect(focus.element, *read) : Success;
               selected != Success) {
        // A program that stopped answering is not sent keys either.
        const std::optional<WholeLine> line = selected == platform::ax::CannotComplete
                                                  ? std::nullopt
                                                  : wholeLineOf(focus.element, *read, text);
        if (!line || !p.keySynth->unavailableReason().isEmpty() ||
            !selectedWholeLine(focus.element, line->now))
            return keepOnClipboard(text);
        log(QStringLiteral("Selection could not be set again, pasting over the whole line"));
        pasteText = line->rewritten;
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
            return false;
        }
        // A write that changed nothing may still have moved the selection.
        if (read && written == platform::ax::NotApplied &&
            reselect(focus.element, *read) != Success)
            return keepOnClipboard(text);
        log(QStringLiteral("AX failed, using clipboard fallback..."));
    }

    // A paste that cannot be sent is not reported as a replace.
    if (const QString reason = p.keySynth->unavailableReason(); !reason.isEmpty()) {
        fail(QStringLiteral("No synthetic keys here, not pasting: ") + reason);
        return false;
    }

    auto& board = *p.pasteboard;
    const platform::PasteboardSnapshot saved = board.snapshot();
    if (!saved.complete) {
        fail(QStringLiteral("Clipboard could not be saved whole, not pasting"));
        return false;
    }
    board.setText(pasteText, /*transient=*/true);
    const qint64 ours = board.changeCount();
    log(QStringLiteral("Text set to clipboard"));

    const quint64 window = app->windowId;
    auto restore = [saved, ours, pasteText](bool announce) {
        auto& board = *platform::current().pasteboard;
        // Something copied since the paste belongs to the user now: keep it. A clipboard
        // manager that took the rewrite over still holds the rewrite.
        if (saved.isEmpty())
            return;
        if (board.changeCount() != ours && board.text(restoreReadMs) != pasteText)
            return;
        board.restore(saved);
        if (announce)
            log(QStringLiteral("Clipboard restored"));
    };
    p.mainQueue->after(pasteDelay, [restore, window] {
        auto& p = platform::current();
        // The keys go to whatever has the focus now: not to another window, nor a terminal.
        const auto now = p.workspace->frontmostApplication();
        if (!now || now->windowId != window || now->isTerminal) {
            fail(QStringLiteral("Frontmost app changed, ⌘V not sent"));
            restore(false);
            return;
        }
        log(QStringLiteral("Sending ⌘V"));
        p.keySynth->postControlChord(platform::keys::KeyV);
        log(QStringLiteral("⌘V sent"));
        p.mainQueue->after(restoreDelay, [restore] { restore(true); });
    });
    return true;
}

} // namespace AccessibilityHelper
