// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The token scrubber, on text and on UTF-8 bytes: both must hide exactly the same characters.
// Windows are counted in UTF-16 code units, so a byte scrubber that counted bytes or code
// points would go wrong on non-ASCII tokens; the rows below show where.

#include "rewrite/SecretScrubber.h"

#include <QTest>
#include <random>

using rewrite::SecretScrubber;

namespace {

QByteArray scrubBytes(const SecretScrubber& scrub, const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    std::string scratch;
    const std::string_view out =
        scrub(std::string_view(utf8.constData(), std::size_t(utf8.size())), scratch);
    return QByteArray(out.data(), qsizetype(out.size()));
}

const QString asciiToken = QStringLiteral("qv-7Hk2Pz9LmQ4rT8wXc1Vb");

} // namespace

class TestSecretScrubber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hidesRunsOfTheToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");

        const QString t = asciiToken;
        QTest::newRow("ASCII token whole") << t << "key " + t + " end"
                                           << "key [redacted] end";
        QTest::newRow("ASCII token, a run of 8 inside") << t << "ends 2Pz9LmQ4 here"
                                                        << "ends [redacted] here";
        QTest::newRow("ASCII token, a run of 7 stays") << t << "ends 2Pz9LmQ here"
                                                       << "ends 2Pz9LmQ here";
        QTest::newRow("token split across two places") << t << "A=qv-7Hk2Pz B=LmQ4rT8wXc1Vb."
                                                       << "A=[redacted] B=[redacted].";
        QTest::newRow("the line is one window") << t << t.left(8) << "[redacted]";
        QTest::newRow("ASCII token among non-ASCII text")
            << t << QStringLiteral("café ") + t.mid(3, 9) + QStringLiteral(" 🙂")
            << QStringLiteral("café [redacted] 🙂");
        // Runs anywhere in longer lines, at the very end of one.
        QTest::newRow("run across the first block boundary")
            << t << QString(60, 'x') + t.mid(4, 10) + "yyy" << QString(60, 'x') + "[redacted]yyy";
        QTest::newRow("run across a later block boundary")
            << t << QString(125, '-') + t.mid(2, 12) + QString(70, '-')
            << QString(125, '-') + "[redacted]" + QString(70, '-');
        QTest::newRow("run at the end of a long line")
            << t << QString(130, 'x') + t.right(9) << QString(130, 'x') + "[redacted]";
        QTest::newRow("token letters everywhere, no run of 8")
            << t << QString("qv-7Hk2 Pz9LmQ4 rT8wXc1 Vb").repeated(5)
            << QString("qv-7Hk2 Pz9LmQ4 rT8wXc1 Vb").repeated(5);

        const QString alphabet = QStringLiteral("abcdefghijklmnop");
        QTest::newRow("repeated token, runs touch: one redaction") << alphabet << "abcdefghabcdefgh"
                                                                   << "[redacted]";
        QTest::newRow("overlapping runs of different parts merge")
            << alphabet << "<abcdefghijkdefghijklmnop>"
            << "<[redacted]>";
        QTest::newRow("runs one character apart stay two") << alphabet << "abcdefghXabcdefgh"
                                                           << "[redacted]X[redacted]";
        QTest::newRow("a token of one repeated letter")
            << QStringLiteral("aaaaaaaaaa") << QString(20, 'a') + "b" + QString(7, 'a')
            << QStringLiteral("[redacted]baaaaaaa");

        QTest::newRow("short token, whole only") << QStringLiteral("abc") << "xabcxabyabc"
                                                 << "x[redacted]xaby[redacted]";
        QTest::newRow("one-character token") << QStringLiteral("z") << "fizz buzz"
                                             << "fi[redacted] bu[redacted]";
        QTest::newRow("empty token hides nothing") << QString() << "anything at all"
                                                   << "anything at all";
        QTest::newRow("line shorter than a window") << t << "qv-7"
                                                    << "qv-7";

        // Two bytes a character: 8 characters are 16 bytes, 7 of them already 14.
        const QString cyrillic = QStringLiteral("ключ-секрет-токен");
        QTest::newRow("Cyrillic token, a run of 8 characters")
            << cyrillic << QStringLiteral("а секрет-т б") << QStringLiteral("а [redacted] б");
        QTest::newRow("Cyrillic token, 7 characters (13 bytes) stay")
            << cyrillic << QStringLiteral("а секрет- б") << QStringLiteral("а секрет- б");
        // Shorter than a window in characters, though 12 bytes long: whole only.
        const QString accents = QStringLiteral("éééééé");
        QTest::newRow("short non-ASCII token, 5 of its 6 characters stay")
            << accents << QStringLiteral("ééééé") << QStringLiteral("ééééé");
        QTest::newRow("short non-ASCII token, whole")
            << accents << QStringLiteral("xééééééx") << QStringLiteral("x[redacted]x");
        const QString cjk = QStringLiteral("秘密の鍵を守るための文字列");
        QTest::newRow("CJK token, 8 characters of three bytes")
            << cjk << QStringLiteral("鍵は鍵を守るための文字です")
            << QStringLiteral("鍵は[redacted]です");
        // Emoji are two code units each: four of them make a window.
        const QString keys = QStringLiteral("🔑🔒🔓🔐🗝");
        QTest::newRow("emoji token, 4 emoji are 8 units")
            << keys << QStringLiteral("a🔒🔓🔐🗝b") << QStringLiteral("a[redacted]b");
        QTest::newRow("emoji token, 3 emoji stay")
            << keys << QStringLiteral("a🔑🔒🔓b") << QStringLiteral("a🔑🔒🔓b");
        QTest::newRow("window starting inside an emoji")
            << QStringLiteral("pass🙂word-ключ") << QStringLiteral("[🙂word-кл]")
            << QStringLiteral("[[redacted]]");
        // A window may end on the first half of an emoji the line has with another second half
        // (U+1F600 and U+1F601 share their first unit), or start on the second half of one that
        // shares it (U+1F600 and U+10600): the character is hidden whole, never split.
        QTest::newRow("window ending in half of another emoji")
            << QStringLiteral("abcdefg😀") << QStringLiteral("<abcdefg😁>")
            << QStringLiteral("<[redacted]>");
        QTest::newRow("window starting in half of another character")
            << QStringLiteral("😀abcdefg") << QStringLiteral("<\U00010600abcdefg>")
            << QStringLiteral("<[redacted]>");
        QTest::newRow("ASCII line, non-ASCII token with an ASCII run")
            << QStringLiteral("ключ-abcdefgh") << QStringLiteral("x abcdefgh y")
            << QStringLiteral("x [redacted] y");
    }

    void hidesRunsOfTheToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, line);
        QFETCH(QString, expected);
        const SecretScrubber scrub(token);
        QCOMPARE(scrub(line), expected);
        QCOMPARE(scrubBytes(scrub, line), expected.toUtf8());
    }

    // Lines of the token's pieces, cut anywhere and mixed with other text: the byte scrubber
    // gives what the text scrubber gives, and no run of a window survives either.
    void bytesAgreeWithText_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("ASCII") << asciiToken;
        QTest::newRow("short ASCII") << QStringLiteral("k3y");
        QTest::newRow("Cyrillic") << QStringLiteral("ключ-секрет-токен");
        QTest::newRow("emoji and letters") << QStringLiteral("a🙂b😀c🔑dé€f");
        QTest::newRow("short with an emoji") << QStringLiteral("é😀x");
    }

    void bytesAgreeWithText()
    {
        QFETCH(QString, token);
        const SecretScrubber scrub(token);
        const QStringList filler{"x", " ", "é", "😁", "€", "\n", "-", "🔒", "data: {"};
        std::mt19937 rng(7);
        const int width = int(std::min<qsizetype>(token.size(), SecretScrubber::window));
        for (int round = 0; round < 2000; ++round) {
            QString line;
            const int parts = int(rng() % 6);
            for (int p = 0; p < parts; ++p) {
                const auto from = qsizetype(rng() % std::uint32_t(token.size()));
                const auto length = qsizetype(rng() % std::uint32_t(token.size() - from + 1));
                line += token.mid(from, length);
                line += filler[qsizetype(rng() % std::uint32_t(filler.size()))].repeated(
                    qsizetype(rng() % 3));
            }
            // Only whole characters: a line comes from UTF-8.
            if (QString::fromUtf8(line.toUtf8()) != line)
                continue;
            const QString text = scrub(line);
            QCOMPARE(scrubBytes(scrub, line), text.toUtf8());
            for (qsizetype i = 0; i + width <= token.size(); ++i)
                if (text.contains(token.mid(i, width)))
                    QFAIL(qPrintable(QStringLiteral("round %1 left a run").arg(round)));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecretScrubber)
#include "tst_secretscrubber.moc"
