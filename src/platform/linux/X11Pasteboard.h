// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

namespace platform {

class X11Pasteboard final : public Pasteboard {
public:
    std::optional<QString> text() override { return std::nullopt; }
    void clear() override {}
    void setText(const QString&, bool) override {}
    qint64 changeCount() override { return 0; }
    PasteboardSnapshot snapshot() override { return {}; }
    void restore(const PasteboardSnapshot&) override {}
    std::optional<QString> primaryText() override { return std::nullopt; }
};

} // namespace platform
