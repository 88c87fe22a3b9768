// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Tones.h"

#include "wire/Characters.h"
#include "wire/Tone.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// What the user typed, kept as typed (a blank typed at the end stays, as the next word comes
// after it) but without control characters, and at most limit characters long.
QString cleaned(const QString& text, int limit)
{
    QString out = text;
    for (QChar& c : out) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return wire::firstCharacters(out, limit);
}

bool shows(const Tone& tone)
{
    return tone.visible && tone.hasTitle();
}

} // namespace

QString Tone::title() const
{
    if (!isBuiltIn())
        return wire::toneLine(name);
    // The built-in tones' names in the user's language; the request still carries the name.
    static const char* const titles[][2] = {
        {"natural", QT_TRANSLATE_NOOP("Tone", "Natural")},
        {"casual", QT_TRANSLATE_NOOP("Tone", "Casual")},
        {"professional", QT_TRANSLATE_NOOP("Tone", "Professional")},
        {"punchy", QT_TRANSLATE_NOOP("Tone", "Punchy")},
        {"warm", QT_TRANSLATE_NOOP("Tone", "Warm")},
    };
    for (const auto& [key, title] : titles)
        if (builtIn == QLatin1String(key))
            return QCoreApplication::translate("Tone", title);
    return builtIn.left(1).toUpper() + builtIn.mid(1);
}

QString Tone::wireValue() const
{
    if (isBuiltIn())
        return builtIn;
    const QString line = wire::toneLine(instruction);
    return line.isEmpty() ? wire::toneLine(name) : line;
}

namespace tones {

QList<Tone> builtIn()
{
    QList<Tone> list;
    for (std::string_view name : wire::builtInTones)
        list.append(Tone{QString::fromLatin1(name.data(), qsizetype(name.size())), {}, {}, true});
    return list;
}

QList<Tone> normalized(QList<Tone> list)
{
    QList<Tone> out;
    QStringList seen;
    for (Tone& tone : list) {
        if (tone.isBuiltIn()) {
            if (!wire::isBuiltInTone(tone.builtIn) || seen.contains(tone.builtIn))
                continue;
            seen.append(tone.builtIn);
            out.append(Tone{tone.builtIn, {}, {}, tone.visible});
            continue;
        }
        tone.name = cleaned(tone.name, wire::maxToneNameCharacters);
        tone.instruction = cleaned(tone.instruction, wire::maxToneCharacters);
        out.append(tone);
    }
    for (const Tone& tone : builtIn())
        if (!seen.contains(tone.builtIn))
            out.append(tone);
    if (std::none_of(out.cbegin(), out.cend(), shows)) {
        for (Tone& tone : out) {
            if (tone.isBuiltIn()) {
                tone.visible = true;
                break;
            }
        }
    }
    return out;
}

QList<Tone> shownInPopup(const QList<Tone>& list)
{
    QList<Tone> out;
    for (const Tone& tone : list)
        if (shows(tone))
            out.append(tone);
    return out;
}

bool isLastShown(const QList<Tone>& list, int index)
{
    if (index < 0 || index >= list.size() || !shows(list.at(index)))
        return false;
    for (int i = 0; i < list.size(); ++i)
        if (i != index && shows(list.at(i)))
            return false;
    return true;
}

} // namespace tones
