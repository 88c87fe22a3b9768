// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace qserver {

// The demo's stand-in for a model: fixed, deterministic rules that make each tone visible
// (contractions and a "Hey" for casual, none of either for professional, short sentences
// for punchy, a kind opening and closing for warm, a tidy-up for natural). Unknown tones
// read as natural.
QString demoRewrite(const QString& text, const QString& tone);

// The rewrite cut into the pieces it is streamed in: each word with the blanks after it
// (blanks before the first word go with it).
QStringList streamPieces(const QString& text);

} // namespace qserver
