// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Driving the private desktop session of scripts/session.sh from a test: child
// processes, X11 windows, synthetic input (xdotool), the clipboard (xclip and an
// in-process owner), screenshots, the AT-SPI switch and real target programs.
//
// Every wait polls a condition against a deadline while the Qt event loop runs,
// so the test process keeps answering X selection requests meanwhile.
#include "support/AccessibilityBus.h"
#include "support/AccessibleControls.h"
#include "support/Clipboard.h"
#include "support/Input.h"
#include "support/Polling.h"
#include "support/Processes.h"
#include "support/Screenshots.h"
#include "support/Targets.h"
#include "support/Windows.h"
