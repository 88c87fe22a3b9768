// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

// sway's IPC on its socket ($SWAYSOCK): "i3-ipc", the payload's length and the message type
// (native byte order), then the payload, JSON in replies. Each call has a connection of its
// own and waits at most about a second and a half.
namespace platform::wayland::sway {

enum class Message : quint32 { RunCommand = 0, GetTree = 4 };

// The reply's payload; empty without sway or when it did not answer in time.
QByteArray call(Message type, const QByteArray& payload = {});

// The focused node in a tree as GET_TREE returns it; empty when none is.
QJsonObject focusedNode(const QJsonObject& tree);

// The focused window, with its process and app id (an X11 program's class under Xwayland);
// nullopt when a workspace or an output has the focus, or sway did not answer.
std::optional<RunningApplication> focusedWindow();

// Focuses the window by sway's id of it, else the first window of the process.
void focus(const RunningApplication& app);

} // namespace platform::wayland::sway
