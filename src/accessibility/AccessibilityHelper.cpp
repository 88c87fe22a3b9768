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

using platform::ax::Success;

namespace AccessibilityHelper {

namespace {

void log(const QString& line)
{
    util::logLine(QStringLiteral("🔧 [AccessibilityHelper] ") + line);
}

QString nameOf(const platform::RunningApplication& app)
{
    return app.localizedName.isEmpty() ? QStringLiteral("Unknown") : app.localizedName;
}

std::optional<QString> selectedTextOf(const std::optional<platform::RunningApplication>& app)
{
    if (!app)
        return std::nullopt;
    auto& p = platform::current();
    platform::ElementPtr element;
    if (p.accessibility->focusedElement(app->pid, &element) != Success || !element)
        return std::nullopt;
    QString text;
    if (p.accessibility->selectedText(element, &text) != Success || text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> selectedText()
{
    // Asked once: both roads below are about the same window.
    const auto app = platform::current().workspace->frontmostApplication();
    if (auto text = selectedTextOf(app))
        return text;
    // Ctrl+C in a terminal interrupts the program running there; on X11 the terminal's
    // highlighted text is already in the PRIMARY selection.
    if (app && app->isTerminal) {
        auto primary = platform::current().pasteboard->primaryText();
        if (primary && !primary->isEmpty())
            return primary;
        return std::nullopt;
    }
    return selectedTextViaClipboard();
}

std::optional<QString> selectedTextViaAX()
{
    return selectedTextOf(platform::current().workspace->frontmostApplication());
}

std::optional<QString> selectedTextViaClipboard()
{
    auto& p = platform::current();
    auto& board = *p.pasteboard;
    // Every format, not only the text: an image or a file list must survive the copy.
    const platform::PasteboardSnapshot saved = board.snapshot();
    const qint64 counter0 = board.changeCount();
    board.clear();
    p.keySynth->postControlChord(platform::keys::KeyC);

    std::optional<QString> result;
    for (int i = 0; i < copyPollCount; ++i) {
        p.mainQueue->sleep(copyPollInterval);
        if (board.changeCount() == counter0)
            continue;
        auto text = board.text();
        if (text && !text->isEmpty()) {
            result = std::move(text);
            break;
        }
    }
    if (!saved.isEmpty())
        board.restore(saved);
    return result;
}

bool replaceSelectedText(const QString& text)
{
    auto& p = platform::current();
    log(QStringLiteral("replaceSelectedText called with: ") + util::excerpt(text, 50));
    const auto app = p.workspace->frontmostApplication();
    if (!app) {
        util::logLine(QStringLiteral("❌ [AccessibilityHelper] No frontmost application"));
        return false;
    }
    log(QStringLiteral("Frontmost app: ") + nameOf(*app));

    platform::ElementPtr element;
    const int focus = p.accessibility->focusedElement(app->pid, &element);
    log(QStringLiteral("Focus result: ") + QString::number(focus));
    if (focus != Success || !element) {
        util::logLine(QStringLiteral("❌ [AccessibilityHelper] Failed to get focused element"));
        // A program that is not on the accessibility bus at all (Tk, many games and
        // toolkits) still takes a paste; its selection was read through the clipboard too.
        // A terminal would take Ctrl+V as a control character, so it gets nothing.
        if (focus != platform::ax::NotAccessible || app->isTerminal)
            return false;
        log(QStringLiteral("Not an accessible application, using clipboard fallback..."));
    } else {
        log(QStringLiteral("Got focused element, attempting AX replace..."));
        const int written = p.accessibility->setSelectedText(element, text);
        log(QStringLiteral("AX replace result: ") + QString::number(written));
        if (written == Success) {
            util::logLine(QStringLiteral("✅ [AccessibilityHelper] AX replace successful"));
            return true;
        }
        log(QStringLiteral("AX failed, using clipboard fallback..."));
    }

    auto& board = *p.pasteboard;
    const platform::PasteboardSnapshot saved = board.snapshot();
    board.setText(text, /*transient=*/true);
    const qint64 ours = board.changeCount();
    log(QStringLiteral("Text set to clipboard"));

    p.mainQueue->after(pasteDelay, [saved, ours] {
        auto& p = platform::current();
        log(QStringLiteral("Sending ⌘V"));
        p.keySynth->postControlChord(platform::keys::KeyV);
        log(QStringLiteral("⌘V sent"));
        p.mainQueue->after(restoreDelay, [saved, ours] {
            auto& board = *platform::current().pasteboard;
            // Something copied since the paste belongs to the user now: keep it.
            if (saved.isEmpty() || board.changeCount() != ours)
                return;
            board.restore(saved);
            log(QStringLiteral("Clipboard restored"));
        });
    });
    return true;
}

} // namespace AccessibilityHelper
