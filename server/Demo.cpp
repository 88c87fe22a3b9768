// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Demo.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace qserver {

namespace {

// The patterns below are thread_local: rewrites run on several I/O threads at once, and a
// QRegularExpression is reentrant, not thread-safe.

using Pairs = std::initializer_list<std::pair<const char*, const char*>>;

const Pairs contractions = {
    {"I am", "I'm"},           {"I will", "I'll"},          {"I have", "I've"},
    {"I would", "I'd"},        {"you are", "you're"},       {"you will", "you'll"},
    {"we are", "we're"},       {"we will", "we'll"},        {"they are", "they're"},
    {"it is", "it's"},         {"that is", "that's"},       {"there is", "there's"},
    {"do not", "don't"},       {"does not", "doesn't"},     {"did not", "didn't"},
    {"is not", "isn't"},       {"are not", "aren't"},       {"was not", "wasn't"},
    {"cannot", "can't"},       {"can not", "can't"},        {"will not", "won't"},
    {"would not", "wouldn't"}, {"should not", "shouldn't"}, {"could not", "couldn't"},
    {"have not", "haven't"},   {"let us", "let's"},
};

const Pairs casualWords = {
    {"hello", "hey"},           {"greetings", "hey"},       {"thank you", "thanks"},
    {"regards", "cheers"},      {"best regards", "cheers"}, {"kind regards", "cheers"},
    {"sincerely", "cheers"},    {"however", "but"},         {"therefore", "so"},
    {"approximately", "about"}, {"assistance", "help"},     {"purchase", "buy"},
};

const Pairs professionalWords = {
    {"hey", "hello"},
    {"hi", "hello"},
    {"thanks", "thank you"},
    {"cheers", "kind regards"},
    {"gonna", "going to"},
    {"wanna", "want to"},
    {"gotta", "have to"},
    {"kinda", "somewhat"},
    {"yeah", "yes"},
    {"yep", "yes"},
    {"nope", "no"},
    {"ok", "very well"},
    {"okay", "very well"},
    {"stuff", "material"},
    {"guys", "everyone"},
    {"awesome", "excellent"},
    {"asap", "as soon as possible"},
    {"think", "believe"},
    {"need", "require"},
    {"get", "obtain"},
    {"help", "assist"},
    {"fix", "resolve"},
    {"sorry", "my apologies"},
    {"really", ""},
    {"basically", ""},
    {"totally", ""},
    {"literally", ""},
};

// Filler that punchy drops; the tidy-up then closes the gaps.
const QStringList fillers = {
    QStringLiteral("really"),   QStringLiteral("very"),           QStringLiteral("just"),
    QStringLiteral("actually"), QStringLiteral("basically"),      QStringLiteral("quite"),
    QStringLiteral("simply"),   QStringLiteral("literally"),      QStringLiteral("totally"),
    QStringLiteral("kind of"),  QStringLiteral("sort of"),        QStringLiteral("I think that"),
    QStringLiteral("I think"),  QStringLiteral("I believe that"), QStringLiteral("perhaps"),
    QStringLiteral("somewhat"), QStringLiteral("rather"),         QStringLiteral("in my opinion,"),
};

QString matchCase(const QString& found, const QString& replacement)
{
    if (found.isEmpty() || replacement.isEmpty())
        return replacement;
    if (found.size() > 1 && found.toUpper() == found && found.toLower() != found)
        return replacement.toUpper();
    QString r = replacement;
    if (found.at(0).isUpper())
        r[0] = r.at(0).toUpper();
    else if (r.size() > 1 && r.at(1).isLower())
        r[0] = r.at(0).toLower();
    return r;
}

// A whole word or phrase to replace, ignoring case and keeping the case of its first letter.
struct WordRule {
    QRegularExpression pattern;
    QString replacement;
};
using WordRules = std::vector<WordRule>;

WordRule wordRule(const QString& from, const QString& to)
{
    QString pattern = QRegularExpression::escape(from);
    pattern.replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
    return {
        QRegularExpression(QStringLiteral("(?<![\\w'])") + pattern + QStringLiteral("(?![\\w'])"),
                           QRegularExpression::CaseInsensitiveOption |
                               QRegularExpression::UseUnicodePropertiesOption),
        to};
}

// The rules of a list of pairs, made once per thread and kept.
WordRules wordRules(const Pairs& pairs, bool reverse = false)
{
    WordRules rules;
    for (const auto& [a, b] : pairs)
        rules.push_back(reverse ? wordRule(QString::fromUtf8(b), QString::fromUtf8(a))
                                : wordRule(QString::fromUtf8(a), QString::fromUtf8(b)));
    return rules;
}

QString replaceWords(const QString& text, const WordRule& rule)
{
    QString out;
    qsizetype last = 0;
    auto it = rule.pattern.globalMatch(text);
    if (!it.hasNext())
        return text;
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += matchCase(m.captured(), rule.replacement);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString replaceAll(QString text, const WordRules& rules)
{
    for (const WordRule& rule : rules)
        text = replaceWords(text, rule);
    return text;
}

// Collapses runs of blanks, fixes blanks before punctuation, capitalises the start of every
// sentence and the lone "i", and ends the text with a full stop if it ends in a word.
QString tidy(QString text)
{
    thread_local const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    thread_local const QRegularExpression beforePunct(QStringLiteral("[ \\t]+([,.;:!?])"));
    thread_local const QRegularExpression doubledComma(QStringLiteral(",\\s*,"));
    thread_local const QRegularExpression loneI(
        QStringLiteral("(?<![\\w'])i(?=(?:'|\\s|$|[,.;:!?]))"));
    text.replace(blanks, QStringLiteral(" "));
    text.replace(doubledComma, QStringLiteral(","));
    text.replace(beforePunct, QStringLiteral("\\1"));
    text.replace(loneI, QStringLiteral("I"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    text = lines.join(QLatin1Char('\n'));

    bool start = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isLetter()) {
            if (start)
                text[i] = c.toUpper();
            start = false;
        } else if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') ||
                   c == QLatin1Char('\n')) {
            start = true;
        } else if (c.isDigit()) {
            start = false;
        }
    }
    if (!text.isEmpty() && text.back().isLetterOrNumber())
        text += QLatin1Char('.');
    return text;
}

bool startsWithGreeting(const QString& text)
{
    thread_local const QRegularExpression greeting(
        QStringLiteral("^\\s*(hi|hey|hello|dear|good (morning|afternoon|evening))\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return greeting.match(text).hasMatch();
}

QString casual(QString text)
{
    thread_local const WordRules casualRules = wordRules(casualWords);
    thread_local const WordRules contractionRules = wordRules(contractions);
    text = replaceAll(text, casualRules);
    text = replaceAll(text, contractionRules);
    text = tidy(text);
    if (!startsWithGreeting(text) && !text.isEmpty())
        text =
            QStringLiteral("Hey, so ") +
            (text.size() > 1 && text.at(1).isLower() ? text.at(0).toLower() + text.mid(1) : text);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? text : text + QStringLiteral(" :)");
}

QString professional(QString text)
{
    thread_local const QRegularExpression smileys(QStringLiteral("\\s*(:\\)|:-\\)|:D|;\\)|xD)"));
    thread_local const QRegularExpression bangs(QStringLiteral("!+"));
    thread_local const QRegularExpression questions(QStringLiteral("\\?+"));
    thread_local const WordRules expansionRules = wordRules(contractions, /*reverse=*/true);
    thread_local const WordRules professionalRules = wordRules(professionalWords);
    text.replace(smileys, QString());
    text = replaceAll(text, expansionRules);
    text = replaceAll(text, professionalRules);
    text.replace(bangs, QStringLiteral("."));
    text.replace(questions, QStringLiteral("?"));
    return tidy(text);
}

QString punchy(QString text)
{
    thread_local const WordRules fillerRules = [] {
        WordRules rules;
        for (const QString& f : fillers)
            rules.push_back(wordRule(f, QString()));
        return rules;
    }();
    thread_local const WordRules contractionRules = wordRules(contractions);
    text = replaceAll(text, fillerRules);
    // One idea per sentence: long sentences break where a clause begins.
    thread_local const QRegularExpression joints(
        QStringLiteral(",\\s+(and|but|so|which|because)\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(joints, QStringLiteral(". \\1 "));
    thread_local const QRegularExpression clauses(
        QStringLiteral(",\\s+(?=(it|we|I|they|this|that|you|he|she)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(clauses, QStringLiteral(". "));
    thread_local const QRegularExpression andSo(QStringLiteral("\\.\\s+(and|so)\\s+"),
                                                QRegularExpression::CaseInsensitiveOption);
    text.replace(andSo, QStringLiteral(". "));
    text = replaceAll(text, contractionRules);
    text = tidy(text);
    if (text.endsWith(QLatin1Char('.')))
        text[text.size() - 1] = QLatin1Char('!');
    return text;
}

QString warm(QString text)
{
    text = tidy(text);
    if (text.isEmpty())
        return text;
    if (!startsWithGreeting(text))
        text = QStringLiteral("I hope you're doing well! ") + text;
    thread_local const QRegularExpression thanks(QStringLiteral("\\bthank"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (!thanks.match(text.right(40)).hasMatch())
        text += QStringLiteral(" Thank you so much, it means a lot.");
    return text;
}

} // namespace

QString demoRewrite(const QString& text, const QString& tone)
{
    if (tone == QLatin1String("casual"))
        return casual(text);
    if (tone == QLatin1String("professional"))
        return professional(text);
    if (tone == QLatin1String("punchy"))
        return punchy(text);
    if (tone == QLatin1String("warm"))
        return warm(text);
    thread_local const WordRule loneI = wordRule(QStringLiteral("i"), QStringLiteral("I"));
    return tidy(replaceWords(text, loneI));
}

QStringList streamPieces(const QString& text)
{
    thread_local const QRegularExpression piece(QStringLiteral("\\s*\\S+\\s*"));
    QStringList pieces;
    qsizetype covered = 0;
    auto it = piece.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        pieces << m.captured();
        covered = m.capturedEnd();
    }
    if (covered < text.size())
        pieces << text.mid(covered);
    return pieces;
}

} // namespace qserver
