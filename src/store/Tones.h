// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// One tone of the popup's row as the user keeps it: one of the five built in, which can be
// hidden but not removed, or one of the user's own, a name for its pill and the instruction
// sent in its place.
struct Tone {
    QString builtIn;     // the built-in tone's name ("natural"); empty for one of the user's own
    QString name;        // the user's own: the pill's title, as typed
    QString instruction; // the user's own: how the rewrite should sound, as typed
    bool visible = true;

    static Tone own(const QString& name, const QString& instruction, bool visible = true)
    {
        return Tone{QString(), name, instruction, visible};
    }

    bool isBuiltIn() const { return !builtIn.isEmpty(); }
    // The pill's title: a built-in tone's name in the user's language ("Natural"), the user's
    // own name in one line.
    QString title() const;
    // Whether the popup can show it: a built-in tone, or one of the user's own with a name.
    bool hasTitle() const { return !title().isEmpty(); }
    // What the request's "tone" carries: a built-in tone's name; for the user's own, the
    // instruction in one line, or the name where the instruction is empty ("Shorter" says
    // what it wants by itself).
    QString wireValue() const;

    bool operator==(const Tone&) const = default;
};

namespace tones {

// At most this many tones of the user's own are offered; a file holding more keeps them all.
inline constexpr int maxOwn = 10;

// The five built-in tones, shown, in their first order.
QList<Tone> builtIn();

// The list as the store keeps it: each built-in tone once (one missing comes back at the end,
// shown), nothing else that claims to be one; the user's texts without control characters and
// within their bounds; and at least one tone the popup can show (where none is, the first
// built-in tone of the list is shown again).
QList<Tone> normalized(QList<Tone> list);

// The tones the popup's row offers, in the user's order.
QList<Tone> shownInPopup(const QList<Tone>& list);

// Whether hiding the tone at index would leave the popup no tone to show.
bool isLastShown(const QList<Tone>& list, int index);

} // namespace tones
