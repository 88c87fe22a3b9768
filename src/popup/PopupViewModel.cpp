// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupViewModel.h"

#include "accessibility/AccessibilityHelper.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "rewrite/HumanizeService.h"
#include "util/Log.h"
#include "wire/Characters.h"

#include <QLocale>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <utility>

namespace {

// Grapheme boundaries are found in a window at the start of the text only: a boundary finder
// over the whole text costs time and memory in proportion to its length. A window this many
// times the characters wanted holds them unless the text is made of long combining sequences.
constexpr qsizetype windowFactor = 8;

// The rewrite as the popup announces it: whole, or its first announcementLength characters
// and "…" after them.
QString announcementOf(const QString& text)
{
    constexpr int limit = PopupViewModel::announcementLength;
    if (!wire::longerThan(text, limit))
        return text;
    const qsizetype window = qMin(text.size(), qsizetype(limit) * windowFactor);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    qsizetype end = 0;
    for (int characters = 0; characters < limit; ++characters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || (next == window && window < text.size()))
            break; // the window's end may split a cluster that goes on past it
        end = next;
    }
    return text.left(end) + QStringLiteral("…");
}

void humanizeWithSharedService(const QString& text, const QString& tone,
                               PopupViewModel::Callbacks cb)
{
    HumanizeService::shared().humanize(text, tone, std::move(cb.onToken), std::move(cb.onComplete),
                                       std::move(cb.onError));
}

} // namespace

QString PopupViewModel::tooLongMessage()
{
    return tr("This text is too long to rewrite: Quorvel sends at most %Ln characters. Select a "
              "shorter part of it and try again.",
              nullptr, maxTextLength);
}

QString PopupViewModel::emptyResultAnnouncement()
{
    return tr("The rewrite came back empty.");
}

QString PopupViewModel::excerptOf(const QString& text)
{
    const qsizetype window = qMin(text.size(), qsizetype(excerptLength) * windowFactor);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    qsizetype end = 0;
    int characters = 0;
    int lineBreaks = 0;
    while (characters < excerptLength) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        if (next == window && window < text.size())
            break; // may split a cluster that goes on past the window
        // A line break is a cluster of its own (CR LF together); the excerpt stops before the
        // break that would start one line too many.
        const QChar first = text.at(end);
        if (first == QLatin1Char('\n') || first == QLatin1Char('\r') ||
            first == QChar::LineSeparator || first == QChar::ParagraphSeparator) {
            if (++lineBreaks == excerptLines)
                break;
        }
        end = next;
        ++characters;
    }
    return end == text.size() ? text : text.left(end);
}

int ResultParagraphs::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_pieces.size());
}

QVariant ResultParagraphs::data(const QModelIndex& index, int role) const
{
    if (role != TextRole || !index.isValid() || index.row() >= m_pieces.size())
        return {};
    return m_pieces.at(index.row());
}

QHash<int, QByteArray> ResultParagraphs::roleNames() const
{
    return {{TextRole, "text"}};
}

void ResultParagraphs::append(const QString& token)
{
    if (token.isEmpty())
        return;
    if (m_pieces.isEmpty()) {
        beginInsertRows({}, 0, 0);
        m_pieces.append(QString());
        endInsertRows();
    }
    qsizetype from = 0;
    const int firstChanged = int(m_pieces.size()) - 1;
    const int rowsBefore = int(m_pieces.size());
    QStringList added;
    QString* last = &m_pieces.last();
    while (from < token.size()) {
        const qsizetype newline = token.indexOf(QLatin1Char('\n'), from);
        const qsizetype end = newline < 0 ? token.size() : newline;
        QStringView run = QStringView(token).mid(from, end - from);
        if (!run.isEmpty() && last->size() >= softLimit && run.front().isSpace()) {
            added.append(QString());
            last = &added.last();
            run = run.mid(1);
        }
        last->append(run);
        if (newline < 0)
            break;
        added.append(QString());
        last = &added.last();
        from = newline + 1;
    }
    if (!added.isEmpty()) {
        beginInsertRows({}, rowsBefore, rowsBefore + int(added.size()) - 1);
        m_pieces.append(added);
        endInsertRows();
    }
    const QModelIndex changed = index(firstChanged);
    Q_EMIT dataChanged(changed, changed, {TextRole});
}

void ResultParagraphs::clear()
{
    if (m_pieces.isEmpty())
        return;
    beginResetModel();
    m_pieces.clear();
    endResetModel();
}

PopupViewModel::PopupViewModel(const QString& originalText, QObject* parent)
    : PopupViewModel(originalText, Wiring(), parent)
{}

PopupViewModel::PopupViewModel(const QString& originalText, Wiring wiring, QObject* parent)
    : QObject(parent), m_wiring(std::move(wiring)), m_paragraphs(this), m_notice(m_wiring.notice),
      m_originalText(originalText), m_originalExcerpt(excerptOf(originalText))
{
    m_tones = tones::shownInPopup(
        tones::normalized(m_wiring.tones.isEmpty() ? tones::builtIn() : m_wiring.tones));
    int own = 0;
    for (const Tone& tone : m_tones)
        m_toneKeys.append(tone.isBuiltIn() ? tone.builtIn : QStringLiteral("own-%1").arg(++own));
    // Natural unless the user hid it: then the first tone of the row.
    const QString natural = tones::builtIn().constFirst().builtIn;
    m_selectedTone = m_toneKeys.contains(natural) ? natural : m_toneKeys.constFirst();
}

QString PopupViewModel::toneTitle(const QString& tone) const
{
    const qsizetype at = m_toneKeys.indexOf(tone);
    return at < 0 ? tone : m_tones.at(at).title();
}

QString PopupViewModel::toneValue(const QString& tone) const
{
    const qsizetype at = m_toneKeys.indexOf(tone);
    return at < 0 ? tone : m_tones.at(at).wireValue();
}

void PopupViewModel::setState(State state, const QString& message)
{
    m_state = state;
    m_errorMessage = message;
    Q_EMIT stateChanged();

    QString announcement;
    if (state == State::Done)
        announcement =
            m_resultText.isEmpty() ? emptyResultAnnouncement() : announcementOf(m_resultText);
    else if (state == State::Error)
        announcement = message;
    if (announcement != m_announcement) {
        m_announcement = announcement;
        Q_EMIT announcementChanged();
    }
}

void PopupViewModel::announce(const QString& line)
{
    m_announcement = line;
    Q_EMIT announcementChanged();
}

void PopupViewModel::setNotice(const QString& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void PopupViewModel::shown()
{
    // Back to say why the Replace wrote nothing: said as a rewrite's end is, also when an
    // earlier Replace was refused with the same words.
    if (std::exchange(m_reopening, false)) {
        announce(m_notice);
        return;
    }
    if (!m_originalText.isEmpty())
        run();
}

void PopupViewModel::run()
{
    // Why the last Replace wrote nothing is about the rewrite this one replaces.
    setNotice(m_wiring.notice);
    setState(State::Loading);
    const bool had = hasResult();
    m_resultText.clear();
    m_paragraphs.clear();
    Q_EMIT resultTextChanged();
    if (had)
        Q_EMIT hasResultChanged();

    const quint64 run = ++m_run;
    if (wire::longerThan(m_originalText, maxTextLength)) {
        util::logLine(QStringLiteral("❌ [PopupView] Text too long to send: more than ") +
                      QString::number(maxTextLength) + QStringLiteral(" characters"));
        setState(State::Error, tooLongMessage());
        return;
    }

    QPointer<PopupViewModel> self(this);
    // Only the latest run of a live model hears its rewrite.
    auto current = [self, run] { return self && self->m_run == run; };
    Callbacks callbacks;
    callbacks.onToken = [self, current](const QString& token) {
        if (!current())
            return;
        if (self->m_state == State::Loading)
            self->setState(State::Streaming);
        const bool had = self->hasResult();
        self->m_resultText.append(token);
        self->m_paragraphs.append(token);
        Q_EMIT self->tokenAppended(token);
        Q_EMIT self->resultTextChanged();
        if (had != self->hasResult())
            Q_EMIT self->hasResultChanged();
    };
    callbacks.onComplete = [self, current] {
        if (current())
            self->setState(State::Done);
    };
    callbacks.onError = [self, current](const QString& message) {
        if (current())
            self->setState(State::Error, message);
    };
    (m_wiring.rewrite ? m_wiring.rewrite : humanizeWithSharedService)(
        m_originalText, toneValue(m_selectedTone), std::move(callbacks));
}

void PopupViewModel::selectTone(const QString& tone)
{
    m_selectedTone = tone;
    Q_EMIT selectedToneChanged();
    if (!m_originalText.isEmpty())
        run();
}

void PopupViewModel::copy()
{
    auto& board = *m_wiring.platform.pasteboard;
    board.clear();
    board.setText(m_resultText);
}

void PopupViewModel::replace(std::function<void()> closeWindow)
{
    const QString text = m_resultText;
    util::logLine(QStringLiteral("🔄 [PopupView] Replace called with text length: ") +
                  QString::number(wire::characterCount(text)));
    if (closeWindow)
        closeWindow();
    platform::MainQueue* queue = m_wiring.platform.mainQueue;
    const std::function<void()> returnToPreviousApp = m_wiring.returnToPreviousApp;
    // Told also once the popup is gone: the undo outlives it.
    const AccessibilityHelper::ReplacedHandler replaced = m_wiring.replaced;
    QPointer<PopupViewModel> self(this);
    // The popup comes back to say why, showing the rewrite the user would otherwise lose.
    auto refused = [self](const QString& line) {
        if (self)
            self->replaceRefused(line);
    };
    queue->after(returnDelay, [text, queue, returnToPreviousApp, refused, replaced] {
        if (returnToPreviousApp)
            returnToPreviousApp();
        queue->after(replaceDelay, [text, refused, replaced] {
            const bool ok = AccessibilityHelper::replaceSelectedText(text, refused, replaced);
            util::logLine(QStringLiteral("🔄 [PopupView] Replace result: ") +
                          (ok ? QStringLiteral("true") : QStringLiteral("false")));
        });
    });
}

void PopupViewModel::replaceRefused(const QString& line)
{
    util::logLine(QStringLiteral("🔄 [PopupView] Replace wrote nothing: ") + line);
    setNotice(line);
    m_reopening = true;
    Q_EMIT reopenRequested();
}

void PopupViewModel::replace()
{
    replace([this] { Q_EMIT closeRequested(); });
}
