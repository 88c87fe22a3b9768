// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Writes a right-to-left test translation of a Qt Linguist file: every source text with its
// Latin letters written as Hebrew ones (the placeholders %1, %L1, %n, %Ln kept), in language
// "he", and the layout direction "RTL". Built for the tests only, never installed: it shows
// whether the windows mirror and where a text runs right to left.
//
// Usage: pseudo_rtl IN.ts OUT.ts

#include "support/PseudoRtl.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>

using testsupport::pseudoHebrew;

namespace {

struct Message {
    QString source;
    QString comment;
    bool numerus = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: pseudo_rtl IN.ts OUT.ts\n", stderr);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fputs("pseudo_rtl: cannot open the files\n", stderr);
        return 1;
    }
    QXmlStreamReader reader(&in);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDTD(QStringLiteral("<!DOCTYPE TS>"));
    writer.writeStartElement(QStringLiteral("TS"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2.1"));
    writer.writeAttribute(QStringLiteral("language"), QStringLiteral("he"));

    QString context;
    Message message;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("context")) {
                writer.writeStartElement(QStringLiteral("context"));
            } else if (name == QLatin1String("name")) {
                context = reader.readElementText();
                writer.writeTextElement(QStringLiteral("name"), context);
            } else if (name == QLatin1String("message")) {
                message = {};
                message.numerus =
                    reader.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            } else if (name == QLatin1String("source")) {
                message.source = reader.readElementText();
            } else if (name == QLatin1String("comment")) {
                message.comment = reader.readElementText();
            }
        } else if (reader.isEndElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("context")) {
                writer.writeEndElement();
            } else if (name == QLatin1String("message")) {
                writer.writeStartElement(QStringLiteral("message"));
                if (message.numerus)
                    writer.writeAttribute(QStringLiteral("numerus"), QStringLiteral("yes"));
                writer.writeTextElement(QStringLiteral("source"), message.source);
                if (!message.comment.isEmpty())
                    writer.writeTextElement(QStringLiteral("comment"), message.comment);
                const QString text = message.source == QLatin1String("QT_LAYOUT_DIRECTION")
                                         ? QStringLiteral("RTL")
                                         : pseudoHebrew(message.source);
                writer.writeStartElement(QStringLiteral("translation"));
                if (message.numerus) {
                    for (int form = 0; form < 2; ++form)
                        writer.writeTextElement(QStringLiteral("numerusform"), text);
                } else {
                    writer.writeCharacters(text);
                }
                writer.writeEndElement();
                writer.writeEndElement();
            }
        }
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    if (reader.hasError()) {
        std::fprintf(stderr, "pseudo_rtl: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    return 0;
}
