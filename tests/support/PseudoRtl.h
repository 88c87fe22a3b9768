// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace testsupport {

// The right-to-left test translation of a source text: its Latin letters written as Hebrew
// ones, the placeholders (%1, %L1, %n, %Ln) kept. Made by the pseudo_rtl tool for the whole
// translation, and by the tests for the names they look for.
inline QString pseudoHebrew(const QString& source)
{
    static const QString letters = QStringLiteral("אבגדהוזחטיכלמנסעפצקרשתךםןף");
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('%')) {
            qsizetype end = i + 1;
            if (end < source.size() && source.at(end) == QLatin1Char('L'))
                ++end;
            if (end < source.size() && source.at(end) == QLatin1Char('n'))
                ++end;
            else
                while (end < source.size() && source.at(end).isDigit())
                    ++end;
            out += source.mid(i, end - i);
            i = end - 1;
            continue;
        }
        const char16_t lower = c.toLower().unicode();
        if (lower >= u'a' && lower <= u'z')
            out += letters.at(lower - u'a');
        else
            out += c;
    }
    return out;
}

} // namespace testsupport
