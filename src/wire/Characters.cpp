// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/Characters.h"

#include <QTextBoundaryFinder>

namespace wire {

namespace {

// Grapheme boundaries are looked for in a window at the start of the text: a boundary finder
// over the whole text costs time and memory in proportion to its length. A window this many
// times the characters wanted holds them unless the text is made of long combining sequences.
constexpr qsizetype windowFactor = 8;

} // namespace

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

bool longerThan(const QString& text, int limit)
{
    if (text.size() <= limit)
        return false; // never more characters than UTF-16 units
    const qsizetype window = qMin(text.size(), qsizetype(limit) * windowFactor);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        // The last boundary of a cut window may split a cluster; one more makes it certain.
        if (++count > qsizetype(limit) + 1)
            return true;
    }
    if (window == text.size())
        return count > limit;
    return characterCount(text) > limit;
}

QString firstCharacters(const QString& text, int count)
{
    if (!longerThan(text, count))
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int n = 0; n < count; ++n)
        end = finder.toNextBoundary();
    return text.left(end);
}

} // namespace wire
