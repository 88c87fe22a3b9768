// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What assistive tools see of a text field that holds a secret (the API token): a named
// password field whose text reads as bullets. Qt Quick's own accessibility hands out a masked
// field's real text to any client of the accessibility bus and loses its name; a QML text
// field that declares `property bool secret: true` (and its name in `secretName`) gets this
// view of it instead.
namespace settings {

// Installs the accessibility factory for secret fields; safe to call more than once.
void installSecretFieldAccessibility();

} // namespace settings
