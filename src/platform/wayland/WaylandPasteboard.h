// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

#include <functional>
#include <memory>

namespace platform::wayland {

class Connection;

// The seat's clipboard through a data-control protocol (ext-data-control-v1 where the
// compositor has it, else zwlr_data_control_manager_v1): read and set without a focused
// window, as a clipboard manager does. Without either, isAvailable() is false and every
// call does nothing (mutter has neither; the copy and paste roads are off there).
//
// Formats are MIME types, served byte for byte as they were read. While Quorvel owns the
// clipboard it serves the contents from the main thread's event loop, each transfer on a
// thread of its own so a slow reader never blocks it.
class WaylandPasteboard final : public Pasteboard {
public:
    // The protocol does not tell who set a selection. A program outside Quorvel can set one
    // only while it has the keyboard focus, or as a clipboard manager does (data-control):
    // focusedPid, asked when a new selection arrives, names the program that had the focus
    // then (0: unknown). Without it every owner is unknown.
    explicit WaylandPasteboard(std::shared_ptr<Connection> connection,
                               std::function<qint64()> focusedPid = {});
    ~WaylandPasteboard() override;

    bool isAvailable() const;
    // "ext-data-control-v1", "wlr-data-control-v1" (with its version), or empty.
    QString protocolName() const;

    std::optional<QString> text(int timeoutMs = 1000) override;
    void clear() override;
    void setText(const QString& text, bool transient = false) override;
    // Counts every selection the compositor announces, Quorvel's own included; makes a round
    // trip, so it moves while the main thread blocks.
    qint64 changeCount() override;
    // Quorvel's own pid for its own selections; for others the process that had the focus
    // when the selection arrived (see the constructor), 0 for none or unknown.
    QList<qint64> ownersSince(qint64 count) override;
    // Within 1.5 s and 64 MiB in all; a format beyond either is left out and the snapshot
    // marked incomplete.
    PasteboardSnapshot snapshot() override;
    void restore(const PasteboardSnapshot& snapshot) override;
    // Needs primary-selection support (ext, or wlr version 2).
    std::optional<QString> primaryText(int timeoutMs = 1000) override;
    qint64 primaryOwnerPid() override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform::wayland
