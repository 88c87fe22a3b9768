// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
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

} // namespace testsupport
