// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Tones.h"

#include <QString>
#include <QStringList>
#include <QTest>

namespace testsupport {

// The tone choices the popup is checked against, by its model and by its view alike: the
// selected text, the tone chosen, and how many rewrites the choice starts.
inline void addToneChoiceRows()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<int>("requests");
    QTest::newRow("another tone reruns in it") << "hello"
                                               << "casual" << 1;
    QTest::newRow("a long name") << "hello"
                                 << "professional" << 1;
    QTest::newRow("the selected tone reruns too") << "hello"
                                                  << "natural" << 1;
    QTest::newRow("empty selection only changes the tone") << ""
                                                           << "punchy" << 0;
}

// A tone list in short notes, and back: a built-in tone by its name, one of the user's own as
// "name=instruction", each with a "-" in front while hidden.
inline QStringList toneNotes(const QList<Tone>& tones)
{
    QStringList out;
    for (const Tone& t : tones)
        out << (t.visible ? QString() : QStringLiteral("-")) +
                   (t.isBuiltIn() ? t.builtIn : t.name + QLatin1Char('=') + t.instruction);
    return out;
}

inline QList<Tone> tonesFromNotes(const QStringList& notes)
{
    QList<Tone> out;
    for (QString note : notes) {
        const bool hidden = note.startsWith(QLatin1Char('-'));
        if (hidden)
            note.remove(0, 1);
        const qsizetype eq = note.indexOf(QLatin1Char('='));
        Tone t = eq < 0 ? Tone{note, {}, {}, true} : Tone::own(note.left(eq), note.mid(eq + 1));
        t.visible = !hidden;
        out << t;
    }
    return out;
}

} // namespace testsupport
