// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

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
    explicit WaylandPasteboard(std::shared_ptr<Connection> connection);
    ~WaylandPasteboard() override;

    bool isAvailable() const;
    // "ext-data-control-v1", "wlr-data-control-v1" (with its version), or empty.
    QString protocolName() const;

    std::optional<QString> text() override;
    void clear() override;
    void setText(const QString& text, bool transient = false) override;
    // Counts every selection the compositor announces, Quorvel's own included; makes a round
    // trip, so it moves while the main thread blocks.
    qint64 changeCount() override;
    // Within 1.5 s and 64 MiB in all; a format beyond either is left out and the snapshot
    // marked incomplete.
    PasteboardSnapshot snapshot() override;
    void restore(const PasteboardSnapshot& snapshot) override;
    // Needs primary-selection support (ext, or wlr version 2).
    std::optional<QString> primaryText() override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform::wayland
