// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "onboarding/OnboardingViewModel.h"

#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "settings/TextFieldClipboard.h"
#include "store/StorageManager.h"
#include "util/Log.h"
#include "wire/Characters.h"

#include <QPointer>
#include <algorithm>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isBlankOrLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
        return true;
    default:
        return isBlank(c) || c.category() == QChar::Separator_Line ||
               c.category() == QChar::Separator_Paragraph;
    }
}

template <typename Pred> QString trimmedBy(const QString& text, Pred pred)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && pred(text.at(begin)))
        ++begin;
    while (end > begin && pred(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

OnboardingViewModel::OnboardingViewModel(StorageManager& store, platform::MainQueue& queue,
                                         platform::Pasteboard& pasteboard,
                                         std::function<void()> onComplete, QObject* parent)
    : QObject(parent), m_store(store), m_queue(queue), m_pasteboard(pasteboard),
      m_onComplete(std::move(onComplete))
{
    // A returning user finds the stored token already on the token screen. Once per view:
    // showing the window again keeps whatever the screen held when it was closed.
    m_keyInput = m_store.apiKey();
    connect(&m_store, &StorageManager::apiKeySaveChanged, this,
            &OnboardingViewModel::keySaveDidChange);
}

std::optional<OnboardingStep> OnboardingViewModel::stepFromRaw(int raw)
{
    if (raw < int(OnboardingStep::Welcome) || raw > int(OnboardingStep::Done))
        return std::nullopt;
    return OnboardingStep(raw);
}

int OnboardingViewModel::stepNumber() const
{
    return std::min(int(m_currentStep), 2) + 1;
}

QString OnboardingViewModel::stepCounterText() const
{
    return tr("%1 of %2").arg(stepNumber()).arg(countedSteps());
}

QString OnboardingViewModel::maskedKey() const
{
    // One bullet per character the user would count, as a password field shows it.
    return QString(wire::characterCount(m_keyInput), QChar(0x2022));
}

bool OnboardingViewModel::canContinue() const
{
    return !trimmedBlanks(m_keyInput).isEmpty();
}

bool OnboardingViewModel::canFinish() const
{
    return !isBlankSample(m_sampleText);
}

bool OnboardingViewModel::isBlankSample(const QString& text)
{
    // Blank lines are as empty as blanks: storing them would replace the user's samples with
    // nothing.
    return trimmedBlanksAndLineBreaks(text).isEmpty();
}

void OnboardingViewModel::setSampleText(const QString& text)
{
    if (text == m_sampleText)
        return;
    m_sampleText = text;
    Q_EMIT sampleTextChanged();
}

void OnboardingViewModel::setCurrentStep(OnboardingStep step)
{
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
}

void OnboardingViewModel::setKeyInput(const QString& text)
{
    if (text == m_keyInput)
        return;
    m_keyInput = text;
    Q_EMIT keyInputChanged();
}

void OnboardingViewModel::setShakeKey(bool shake)
{
    if (shake == m_shakeKey)
        return;
    m_shakeKey = shake;
    Q_EMIT shakeKeyChanged();
}

void OnboardingViewModel::setSavingKey(bool saving)
{
    if (saving == m_savingKey)
        return;
    m_savingKey = saving;
    Q_EMIT savingKeyChanged();
}

void OnboardingViewModel::setKeyError(const QString& error)
{
    if (error == m_keyError)
        return;
    m_keyError = error;
    Q_EMIT keyErrorChanged();
}

void OnboardingViewModel::advance()
{
    setCurrentStep(OnboardingStep(std::min(int(m_currentStep), 2) + 1));
}

void OnboardingViewModel::validateAndAdvance()
{
    const QString token = trimmedBlanks(m_keyInput);
    // An accepted token has its advance scheduled already; a second one would carry the flow
    // past the sample screen without finishing it. One on its way to the keyring is the same.
    if (m_keyValid || m_savingKey) {
        util::logLine(QStringLiteral("🔑 validateAndAdvance called, token already accepted"));
        return;
    }
    util::logLine(token.isEmpty() ? QStringLiteral("🔑 validateAndAdvance called, no token")
                                  : QStringLiteral("🔑 validateAndAdvance called, token entered"));
    if (token.isEmpty()) {
        util::logLine(QStringLiteral("❌ Token is empty, triggering shake"));
        triggerShake();
        return;
    }
    // Accepted once the keyring holds it: a token kept in memory only would be asked for
    // again at the next start, after the screen had said it was taken.
    setKeyError(QString());
    setSavingKey(true);
    m_store.setApiKey(token); // a store that answers at once has been heard already
}

void OnboardingViewModel::keySaveDidChange()
{
    if (!m_savingKey)
        return;
    switch (m_store.apiKeySave()) {
    case StorageManager::ApiKeySave::Saving:
        return;
    case StorageManager::ApiKeySave::Saved:
        setSavingKey(false);
        acceptKey();
        return;
    case StorageManager::ApiKeySave::Failed:
        setSavingKey(false);
        setKeyError(m_store.apiKeySaveError());
        return;
    }
}

void OnboardingViewModel::acceptKey()
{
    m_keyValid = true;
    Q_EMIT keyValidChanged();
    m_queue.after(acceptedPause, [self = QPointer(this)] {
        if (!self)
            return;
        util::logLine(QStringLiteral("➡️ Advancing to next step..."));
        self->advance();
    });
}

void OnboardingViewModel::triggerShake()
{
    util::logLine(QStringLiteral("🟡 Triggering shake animation"));
    setShakeKey(true);
    m_queue.after(shakeLength, [self = QPointer(this)] {
        if (self)
            self->setShakeKey(false);
    });
}

void OnboardingViewModel::finishOnboarding()
{
    if (!isBlankSample(m_sampleText))
        m_store.setExamples({m_sampleText});
    setCurrentStep(OnboardingStep::Done);
    // The callback, not this model, is what the delayed block holds: the host may already
    // have dropped the window (and this model) by the time a second press's turn comes.
    m_queue.after(closingPause, [onComplete = m_onComplete] {
        if (onComplete)
            onComplete();
    });
}

void OnboardingViewModel::pasteFromClipboard()
{
    // Once accepted, the token on screen is the stored one; the screen offers no Paste then.
    if (m_keyValid || m_savingKey)
        return;
    // One read: the clipboard's owner serves each read anew, and the text is the user's token.
    m_pasteboard.readText([self = QPointer(this)](const platform::PasteboardText& read) {
        // Continue may have been pressed while the owner took its time.
        if (!self || self->m_keyValid || self->m_savingKey)
            return;
        if (read.timedOut) {
            util::logLine(QStringLiteral("📋 Clipboard read timed out: its owner did not answer"));
            return;
        }
        if (!read.text) {
            util::logLine(QStringLiteral("📋 No string content in clipboard"));
            return;
        }
        util::logLine(QStringLiteral("📋 Pasted from clipboard"));
        self->setKeyInput(trimmedBlanksAndLineBreaks(*read.text));
    });
}

void OnboardingViewModel::clearKey()
{
    if (m_keyValid || m_savingKey)
        return;
    setKeyInput(QString());
}

void OnboardingViewModel::pasteInto(QObject* textItem)
{
    textfield::paste(m_pasteboard, textItem);
}

void OnboardingViewModel::copyFrom(QObject* textItem)
{
    textfield::copy(m_pasteboard, textItem);
}

void OnboardingViewModel::cutFrom(QObject* textItem)
{
    textfield::cut(m_pasteboard, textItem);
}

void OnboardingViewModel::detachFromClipboard(QObject* textItem)
{
    textfield::detachFromClipboard(textItem);
}

QString OnboardingViewModel::trimmedBlanks(const QString& text)
{
    return trimmedBy(text, isBlank);
}

QString OnboardingViewModel::trimmedBlanksAndLineBreaks(const QString& text)
{
    return trimmedBy(text, isBlankOrLineBreak);
}
