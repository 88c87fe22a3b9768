// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeySynth.h"

namespace platform {

class XTestKeySynth final : public KeySynth {
public:
    bool postControlChord(int) override { return false; }
};

} // namespace platform
