// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyboardTap.h"

namespace platform {

class X11KeyboardTap final : public KeyboardTap {
public:
    bool start(std::function<bool(const KeyEvent&)>) override { return false; }
};

} // namespace platform
