// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/Tone.h"

namespace wire {

bool isBuiltInTone(const QString& tone)
{
    for (std::string_view name : builtInTones)
        if (tone == QLatin1String(name.data(), qsizetype(name.size())))
            return true;
    return false;
}

QString toneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        const bool blank = c.isSpace() || category == QChar::Other_Control ||
                           category == QChar::Separator_Line ||
                           category == QChar::Separator_Paragraph;
        if (!blank)
            line += c;
        else if (!line.isEmpty() && !line.endsWith(QLatin1Char(' ')))
            line += QLatin1Char(' ');
    }
    if (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

} // namespace wire
