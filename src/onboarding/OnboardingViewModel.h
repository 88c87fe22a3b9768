// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class StorageManager;

namespace platform {
class MainQueue;
class Pasteboard;
} // namespace platform

// The first-run flow: welcome, the API token, a first writing sample, the closing screen.
// It holds what the onboarding window shows and decides every step; the view only draws it
// and forwards presses. Main thread only.
//
// The token itself never leaves this object towards the view: the view gets a mask of it and
// a few yes/no facts, so neither the screen, the accessibility bus nor the script engine ever
// holds the token.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(OnboardingStep currentStep READ currentStep NOTIFY currentStepChanged)
    // The "p" of "p of 3": the closing screen is not counted, it shows the last number.
    Q_PROPERTY(int stepNumber READ stepNumber NOTIFY currentStepChanged)
    Q_PROPERTY(int countedSteps READ countedSteps CONSTANT)
    Q_PROPERTY(QString stepCounterText READ stepCounterText NOTIFY currentStepChanged)
    Q_PROPERTY(bool hasKeyInput READ hasKeyInput NOTIFY keyInputChanged)
    Q_PROPERTY(QString maskedKey READ maskedKey NOTIFY keyInputChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY keyInputChanged)
    Q_PROPERTY(bool keyValid READ keyValid NOTIFY keyValidChanged)
    // Continue was pressed and the keyring has not answered yet (a locked one asks the user).
    Q_PROPERTY(bool isSavingKey READ isSavingKey NOTIFY savingKeyChanged)
    // Why the token was not accepted: the keyring could not store it. Empty otherwise.
    Q_PROPERTY(QString keyError READ keyError NOTIFY keyErrorChanged)
    Q_PROPERTY(bool shakeKey READ shakeKey NOTIFY shakeKeyChanged)
    Q_PROPERTY(QString sampleText READ sampleText WRITE setSampleText NOTIFY sampleTextChanged)
    Q_PROPERTY(bool canFinish READ canFinish NOTIFY sampleTextChanged)

public:
    // The raw value is the step's position in the flow.
    enum class OnboardingStep { Welcome = 0, EnterKey = 1, AddSample = 2, Done = 3 };
    Q_ENUM(OnboardingStep)
    static std::optional<OnboardingStep> stepFromRaw(int raw);

    static constexpr double acceptedPause = 0.6; // token accepted -> next screen
    static constexpr double shakeLength = 0.5;   // shakeKey stays true this long
    static constexpr double closingPause = 1.6;  // closing screen -> onComplete

    // onComplete runs once the flow has finished; the host closes the window then.
    OnboardingViewModel(StorageManager& store, platform::MainQueue& queue,
                        platform::Pasteboard& pasteboard, std::function<void()> onComplete,
                        QObject* parent = nullptr);

    OnboardingStep currentStep() const { return m_currentStep; }
    int stepNumber() const;
    int countedSteps() const { return 3; }
    QString stepCounterText() const;

    // What the token screen holds, as entered. C++ only (see above).
    QString keyInput() const { return m_keyInput; }
    bool hasKeyInput() const { return !m_keyInput.isEmpty(); }
    QString maskedKey() const;
    bool canContinue() const;
    // Absent until a token was accepted, which it is once the keyring holds it; absent reads
    // as false.
    bool keyValid() const { return m_keyValid; }
    bool isSavingKey() const { return m_savingKey; }
    QString keyError() const { return m_keyError; }
    bool shakeKey() const { return m_shakeKey; }
    QString sampleText() const { return m_sampleText; }
    void setSampleText(const QString& text);
    bool canFinish() const;

    Q_INVOKABLE void advance();
    // Continue, and "Try again" after the keyring refused the token.
    Q_INVOKABLE void validateAndAdvance();
    Q_INVOKABLE void finishOnboarding();
    // Fills the token from the clipboard once its owner has answered.
    Q_INVOKABLE void pasteFromClipboard();
    Q_INVOKABLE void clearKey();
    // Ctrl+V into the sample editor through Quorvel's own clipboard, and the editor kept from
    // reading Qt's (see TextFieldClipboard.h).
    Q_INVOKABLE void pasteInto(QObject* textItem);
    Q_INVOKABLE static void detachFromClipboard(QObject* textItem);
    // Ctrl+C and Ctrl+X in the sample editor, onto Quorvel's clipboard.
    Q_INVOKABLE void copyFrom(QObject* textItem);
    Q_INVOKABLE void cutFrom(QObject* textItem);
    void triggerShake();

    // Spaces and tabs (the Unicode space separators) off both ends; line breaks stay.
    static QString trimmedBlanks(const QString& text);
    // The same, and line breaks too.
    static QString trimmedBlanksAndLineBreaks(const QString& text);
    // Nothing but blanks and line breaks: not worth keeping as a writing sample.
    static bool isBlankSample(const QString& text);

Q_SIGNALS:
    void currentStepChanged();
    void keyInputChanged();
    void keyValidChanged();
    void savingKeyChanged();
    void keyErrorChanged();
    void shakeKeyChanged();
    void sampleTextChanged();

private:
    void setCurrentStep(OnboardingStep step);
    void setKeyInput(const QString& text);
    void setShakeKey(bool shake);
    void setSavingKey(bool saving);
    void setKeyError(const QString& error);
    void keySaveDidChange();
    void acceptKey();

    StorageManager& m_store;
    platform::MainQueue& m_queue;
    platform::Pasteboard& m_pasteboard;
    std::function<void()> m_onComplete;

    OnboardingStep m_currentStep = OnboardingStep::Welcome;
    QString m_keyInput;
    bool m_keyValid = false;
    bool m_savingKey = false;
    QString m_keyError;
    QString m_sampleText;
    bool m_shakeKey = false;
};

using OnboardingStep = OnboardingViewModel::OnboardingStep;
