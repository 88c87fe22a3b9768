// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The request's "tone": one of the built-in tones by its name, or, for a tone of the user's
// own, the instruction that says how the rewrite should sound. Either way one line of at most
// maxToneCharacters characters; the endpoint refuses a longer one.

#include <QString>

#include <array>
#include <string_view>

namespace wire {

// The built-in tones, in the order the popup first offers them; "natural" is the default.
inline constexpr std::array<std::string_view, 5> builtInTones = {"natural", "casual",
                                                                 "professional", "punchy", "warm"};
bool isBuiltInTone(const QString& tone);

// A user's instruction: room for two or three sentences ("Plain English for a customer: short
// sentences, no jargon, explain any acronym"), which is as much as a tone needs, and little
// beside the writing samples it comes with. The name is Quorvel's alone and never sent: it has
// to fit a pill of the popup's tone row, where two dozen characters take about half its width.
inline constexpr int maxToneCharacters = 300;
inline constexpr int maxToneNameCharacters = 24;

// The text as a tone carries it: every control character (line breaks and tabs included) and
// every run of blanks one space, none at either end. Longer texts are not cut here.
QString toneLine(const QString& text);

} // namespace wire
