// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeySynth.h"

#include <memory>

namespace platform {

namespace x11 {
class Connection;
}

// XTest key events, which the server treats as coming from the keyboard itself.
class XTestKeySynth final : public KeySynth {
public:
    XTestKeySynth();
    ~XTestKeySynth() override;
    // False without XTest or for a key other than keys::KeyC / keys::KeyV.
    bool postControlChord(int keyCode) override;

private:
    std::shared_ptr<x11::Connection> m_connection;
};

} // namespace platform
