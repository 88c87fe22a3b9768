// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

#include <memory>

namespace platform {

// The CLIPBOARD selection, read and served on a connection of Quorvel's own (see
// X11Selection.h for why not through QClipboard). While Quorvel owns the clipboard it serves
// the contents from the event loop; a program asking meanwhile waits until the loop runs.
//
// Snapshot formats are the selection's target names: MIME types and the ICCCM text targets
// (UTF8_STRING, STRING…), so that a restore answers every target byte for byte.
class X11Pasteboard final : public Pasteboard {
public:
    X11Pasteboard();
    // Hands what Quorvel owns on the clipboard to a running clipboard manager first.
    ~X11Pasteboard() override;

    // SAVE_TARGETS to the owner of CLIPBOARD_MANAGER, serving its requests until it answers
    // (3 s at most). True when it took the contents over; false without a manager, or when
    // Quorvel does not own the clipboard.
    bool handOverToClipboardManager();

    std::optional<QString> text(int timeoutMs = 1000) override;
    // Asks the owner from the event loop: the main thread goes on while it answers.
    void readText(TextCallback done, int timeoutMs = 1000) override;
    void clear() override;
    void setText(const QString& text, bool transient = false) override;
    // Counts every owner change of the clipboard the server reports (XFixes), ours included;
    // reads the connection on the spot, so it moves while the main thread blocks.
    qint64 changeCount() override;
    // Each owner's process as the server knows it (X-Resource), asked when its change is
    // reported.
    QList<qint64> ownersSince(qint64 count) override;
    // Within 1.0 s and 64 MiB in all; a format beyond either is left out and the snapshot
    // marked incomplete.
    PasteboardSnapshot snapshot() override;
    void restore(const PasteboardSnapshot& snapshot) override;
    std::optional<QString> primaryText(int timeoutMs = 1000) override;
    qint64 primaryOwnerPid() override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform
