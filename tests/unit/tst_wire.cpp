// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The two ends of the rewrite endpoint against each other: the request the app writes is the
// one quorvel-server reads, and the reply the server writes is the one the app's stream
// reader reads, with the very code each side runs.

#include "Protocol.h"
#include "rewrite/StreamParser.h"
#include "store/Tones.h"
#include "wire/Characters.h"
#include "wire/Reply.h"
#include "wire/Request.h"
#include "wire/Tone.h"

#include <QTest>

#include <string>
#include <vector>

using rewrite::StreamParser;

namespace {

struct Heard final : StreamParser::Sink {
    QStringList tokens;
    QStringList streamErrors; // type + ": " + message
    QStringList wholeBodyErrors;
    bool sameByteByByte = true;
    void token(const QString& text) override { tokens << text; }
    void streamError(const QString& type, const QString& message) override
    {
        streamErrors << type + QStringLiteral(": ") + message;
    }
    void wholeBodyError(const QString& type, const QString& message) override
    {
        wholeBodyErrors << type + QStringLiteral(": ") + message;
    }
};

// What the app's reader hears of the bytes, fed whole; fed byte by byte, it must hear the same.
Heard hear(const std::string& bytes)
{
    Heard whole;
    StreamParser(whole, StreamParser::Logging::Off).feed(bytes);
    Heard bytewise;
    StreamParser parser(bytewise, StreamParser::Logging::Off);
    for (const char c : bytes)
        parser.feed(&c, 1);
    whole.sameByteByByte = bytewise.tokens == whole.tokens &&
                           bytewise.streamErrors == whole.streamErrors &&
                           bytewise.wholeBodyErrors == whole.wholeBodyErrors;
    return whole;
}

} // namespace

class TestWire : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The server takes the app's request as it was meant: the text without the prompt line
    // and untrimmed, the tone and the samples, at the limits too.
    void requestReadAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QStringList>("examples");
        QTest::newRow("plain") << "Hello there."
                               << "natural" << QStringList{"My sample."};
        QTest::newRow("quotes, backslashes and line breaks")
            << "She said \"hi\"\\\n\tthen\r\nleft"
            << "casual" << QStringList{"a \"b\"\n"};
        QTest::newRow("other scripts and emoji") << "Привет, 世界 👍🏽 é"
                                                 << "warm" << QStringList{"日本語の例文"};
        QTest::newRow("empty text, no samples") << ""
                                                << "punchy" << QStringList();
        QTest::newRow("a text that begins with the prompt line")
            << QString::fromUtf8(wire::promptLine.data(), qsizetype(wire::promptLine.size())) + "x"
            << "natural" << QStringList();
        QTest::newRow("blanks around it") << "  spaced out \n"
                                          << "professional" << QStringList();
        QTest::newRow("the most samples")
            << "hi"
            << "natural" << QStringList(wire::maxSamples, QStringLiteral("sample"));
        QTest::newRow("the longest text, accents of two code points")
            << QStringLiteral("e\u0301").repeated(wire::maxTextCharacters) << "natural"
            << QStringList();
        QTest::newRow("a user's instruction as the tone")
            << "Hello there."
            << "Plain English for a customer: short sentences, no \"jargon\"" << QStringList();
        QTest::newRow("the longest instruction, accents of two code points")
            << "hi" << QStringLiteral("e\u0301").repeated(wire::maxToneCharacters) << QStringList();
    }
    void requestReadAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, tone);
        QFETCH(QStringList, examples);
        const QByteArray body = wire::requestBody(text, tone, examples);
        const auto parsed =
            qserver::parseRewriteRequest(std::string_view(body.constData(), size_t(body.size())));
        const auto* refusal = std::get_if<qserver::Refusal>(&parsed);
        QVERIFY2(!refusal, refusal ? refusal->message.c_str() : "");
        const auto& request = std::get<qserver::RewriteRequest>(parsed);
        QCOMPARE(request.text, text);
        QCOMPARE(request.tone, tone);
        QCOMPARE(request.examples, examples);
    }

    // One character past the limit, as the user counts characters, and the server refuses the
    // text the app would not have sent either.
    void textPastTheLimit_data()
    {
        QTest::addColumn<QString>("character");
        QTest::newRow("ASCII") << "a";
        QTest::newRow("accent of two code points") << "e\u0301";
        QTest::newRow("emoji with skin tone") << "👍🏽";
        QTest::newRow("CR LF") << "\r\n";
    }
    void textPastTheLimit()
    {
        QFETCH(QString, character);
        const QString atLimit = character.repeated(wire::maxTextCharacters);
        const QString past = atLimit + character;
        QVERIFY(!wire::longerThan(atLimit, wire::maxTextCharacters));
        QVERIFY(wire::longerThan(past, wire::maxTextCharacters));
        const QByteArray body = wire::requestBody(past, QStringLiteral("natural"), {});
        const auto parsed =
            qserver::parseRewriteRequest(std::string_view(body.constData(), size_t(body.size())));
        const auto* refusal = std::get_if<qserver::Refusal>(&parsed);
        QVERIFY(refusal);
        QCOMPARE(refusal->status, 400);
        QVERIFY2(refusal->message.find(std::to_string(wire::maxTextCharacters + 1)) !=
                     std::string::npos,
                 refusal->message.c_str());
    }

    // A tone of the user's own whose instruction was typed past the bound goes out cut to it,
    // and the server takes it; the same instruction uncut is refused with the usual error.
    void tonePastTheLimit_data()
    {
        QTest::addColumn<QString>("character");
        QTest::newRow("ASCII") << "a";
        QTest::newRow("accent of two code points") << "e\u0301";
        QTest::newRow("emoji with skin tone") << "👍🏽";
    }
    void tonePastTheLimit()
    {
        QFETCH(QString, character);
        const QString past = character.repeated(wire::maxToneCharacters + 1);
        const Tone own = tones::normalized({Tone::own(QStringLiteral("Long"), past)}).constFirst();
        QCOMPARE(own.wireValue(), character.repeated(wire::maxToneCharacters));
        for (const QString& tone : {own.wireValue(), past}) {
            const QByteArray body = wire::requestBody(QStringLiteral("hi"), tone, {});
            const auto parsed = qserver::parseRewriteRequest(
                std::string_view(body.constData(), size_t(body.size())));
            const auto* refusal = std::get_if<qserver::Refusal>(&parsed);
            if (tone == past) {
                QVERIFY(refusal);
                QCOMPARE(refusal->status, 400);
                QCOMPARE(refusal->type, std::string(wire::invalidRequestType));
                QCOMPARE(refusal->message, std::string("\"tone\" is longer than 300 characters."));
            } else {
                QVERIFY2(!refusal, refusal ? refusal->message.c_str() : "");
                QCOMPARE(std::get<qserver::RewriteRequest>(parsed).tone, tone);
            }
        }
    }

    // The server's events are the app's tokens, in order and unchanged, whatever the pieces
    // hold; its comment lines and the end of the stream yield nothing.
    void replyReadAsWritten()
    {
        const QStringList pieces{QStringLiteral("Hel"),
                                 QStringLiteral("lo, "),
                                 QString(),
                                 QStringLiteral("\"quoted\" \\ back\nslash"),
                                 QStringLiteral("\u2028 é 👍🏽"),
                                 QStringLiteral("data: [DONE]")};
        std::string reply = wire::commentEvent("waiting for the model");
        for (const QString& piece : pieces) {
            reply += wire::dataEvent(wire::deltaPayload(piece, "quorvel-demo"));
            reply += wire::commentEvent("waiting for the model");
        }
        reply += wire::doneEvent;
        const Heard heard = hear(reply);
        QVERIFY(heard.sameByteByByte);
        QCOMPARE(heard.tokens, pieces);
        QVERIFY(heard.streamErrors.isEmpty());
        QVERIFY(heard.wholeBodyErrors.isEmpty());
    }

    // An error object is read as the server wrote it, in a data line after the stream began
    // and as the whole body before; a refused token is the one the app answers with its own
    // sentence, and only that one.
    void errorsReadAsWritten()
    {
        const std::string message = "The upstream at http://x/v1 sent nothing for 60 seconds.";
        Heard heard = hear(wire::dataEvent(wire::deltaPayload(QStringLiteral("a"), "m")) +
                           wire::dataEvent(wire::errorObject("upstream_error", message)) +
                           std::string(wire::doneEvent));
        QVERIFY(heard.sameByteByByte);
        QCOMPARE(heard.tokens, QStringList{QStringLiteral("a")});
        QCOMPARE(heard.streamErrors,
                 QStringList{QStringLiteral("upstream_error: ") + QString::fromStdString(message)});

        const std::string refused =
            std::string(wire::invalidKeyWords) + ": this server does not accept that token.";
        heard = hear(wire::errorObject(wire::invalidRequestType, refused));
        QVERIFY(heard.sameByteByByte);
        QCOMPARE(heard.wholeBodyErrors, QStringList{QStringLiteral("invalid_request_error: ") +
                                                    QString::fromStdString(refused)});
        QVERIFY(wire::isInvalidKeyError(QStringLiteral("invalid_request_error"),
                                        QString::fromStdString(refused)));
        QVERIFY(!wire::isInvalidKeyError(QStringLiteral("upstream_error"),
                                         QString::fromStdString(refused)));
        QVERIFY(!wire::isInvalidKeyError(QStringLiteral("invalid_request_error"),
                                         QStringLiteral("The request body is larger than 1 MiB.")));
    }
};

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
