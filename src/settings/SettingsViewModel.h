// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Tones.h"
#include "wire/Tone.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class StorageManager;
class UpdateService;

namespace platform {
class MainQueue;
class Pasteboard;
} // namespace platform

// What the settings page shows and does: the token, the writing samples, the tones, the update
// checks.
// Every edit goes to the settings store at once, which writes it through; there is nothing to
// save. The token is the exception in one respect: the store holds it at every key, but the
// keyring is written once the edit settles (see setApiKey). Main thread only.
class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY storeChanged)
    Q_PROPERTY(bool hasApiKey READ hasApiKey NOTIFY storeChanged)
    // Under the token field while the keyring does not hold the token: the store's one line.
    Q_PROPERTY(QString keySaveError READ keySaveError NOTIFY keySaveChanged)
    Q_PROPERTY(bool keyCopied READ keyCopied NOTIFY keyCopiedChanged)
    Q_PROPERTY(QStringList examples READ examples NOTIFY storeChanged)
    // Changes only when a sample is added or removed, so editing one keeps every editor.
    Q_PROPERTY(int sampleCount READ sampleCount NOTIFY sampleCountChanged)
    Q_PROPERTY(bool canAddSample READ canAddSample NOTIFY sampleCountChanged)
    // Every tone in the user's order, each a map: builtIn, title (a built-in tone's, or the
    // user's own name in one line), name and instruction as typed, instructionLength (in
    // characters), visible, and canHide (false for the last tone the popup shows).
    Q_PROPERTY(QVariantList tones READ tones NOTIFY storeChanged)
    // Changes only when a tone is added or removed, so editing one keeps every field.
    Q_PROPERTY(int toneCount READ toneCount NOTIFY toneCountChanged)
    Q_PROPERTY(bool canAddTone READ canAddTone NOTIFY toneCountChanged)
    Q_PROPERTY(int toneInstructionLimit READ toneInstructionLimit CONSTANT)
    Q_PROPERTY(bool updateCheckEnabled READ updateCheckEnabled WRITE setUpdateCheckEnabled NOTIFY
                   storeChanged)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY storeChanged)
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY updatesChanged)
    Q_PROPERTY(bool showsUpdate READ showsUpdate NOTIFY updatesChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY updatesChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY updatesChanged)
    // "Quit Quorvel" in the footer, where no tray menu offers it.
    Q_PROPERTY(bool offersQuit READ offersQuit NOTIFY offersQuitChanged)

public:
    // "Add sample" is offered only below this many samples; more stored ones are still shown.
    static constexpr int maxOfferedSamples = 5;
    static constexpr double copyFeedbackSeconds = 1.5;
    // A pause in typing this long ends an edit of the token.
    static constexpr double keySettleSeconds = 1.0;

    SettingsViewModel(StorageManager& store, UpdateService& updateService,
                      platform::Pasteboard& pasteboard, platform::MainQueue& mainQueue,
                      QObject* parent = nullptr);

    // What "Done" does: the window's owner closes the window. Without one, the window that
    // has the focus closes.
    void setCloseHandler(std::function<void()> close) { m_close = std::move(close); }
    // What "Quit Quorvel" does, and whether it is offered.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    bool offersQuit() const { return m_offersQuit; }
    void setOffersQuit(bool offers);

    QString apiKey() const;
    // Exactly as typed. The store holds it at once; the keyring gets it once the edit settles:
    // typing pauses for keySettleSeconds, the field loses the focus or the window closes
    // (commitApiKey()). A keyring written at every key stored every prefix of the token in
    // turn, and a locked one asked the user to unlock it as many times.
    void setApiKey(const QString& apiKey);
    bool hasApiKey() const { return !apiKey().isEmpty(); }
    QString keySaveError() const;
    bool keyCopied() const { return m_keyCopied; }
    QStringList examples() const;
    int sampleCount() const { return int(examples().size()); }
    bool canAddSample() const { return sampleCount() < maxOfferedSamples; }
    QVariantList tones() const;
    int toneCount() const;
    bool canAddTone() const;
    static int toneInstructionLimit() { return wire::maxToneCharacters; }
    bool updateCheckEnabled() const;
    void setUpdateCheckEnabled(bool enabled);
    // "Last checked: " and the time of the last finished check in the user's locale's short
    // date and time; empty before any check.
    QString lastCheckedText() const;
    bool isCheckingForUpdates() const;
    bool showsUpdate() const;
    QString updateTitle() const;
    QString releaseNotes() const;

    // The edit of the token is over: the keyring gets it now, if it does not hold it yet.
    Q_INVOKABLE void commitApiKey();
    // "Try again" under the field: the token once more to the keyring.
    Q_INVOKABLE void retryKeySave();
    // The clipboard's text, without the blanks and line breaks around it, becomes the token,
    // once the clipboard's owner has answered.
    Q_INVOKABLE void pasteFromClipboard();
    // The token onto the clipboard, marked as a secret for clipboard managers.
    Q_INVOKABLE void copyApiKey();
    Q_INVOKABLE void addSample();
    Q_INVOKABLE void removeSample(int index);
    Q_INVOKABLE void setSample(int index, const QString& text);
    // A tone of the user's own, empty and shown, at the end of the list (while there are
    // fewer than tones::maxOwn); the popup shows it once it has a name.
    Q_INVOKABLE void addTone();
    // Only the user's own tones go; a built-in one is hidden instead.
    Q_INVOKABLE void removeTone(int index);
    Q_INVOKABLE void setToneName(int index, const QString& name);
    Q_INVOKABLE void setToneInstruction(int index, const QString& instruction);
    // Hiding the last tone the popup shows does nothing.
    Q_INVOKABLE void setToneVisible(int index, bool visible);
    // The tone at index to the place to, the others moving up or down by one.
    Q_INVOKABLE void moveTone(int index, int to);
    // Ctrl+V into a sample's editor, and into the token field (which then stores the token
    // as it reads, blanks and all), through Quorvel's own clipboard (see TextFieldClipboard.h).
    Q_INVOKABLE void pasteInto(QObject* textItem);
    Q_INVOKABLE void pasteIntoTokenField(QObject* textItem);
    // Ctrl+C and Ctrl+X in a field, onto Quorvel's clipboard; nothing from the token field.
    Q_INVOKABLE void copyFrom(QObject* textItem);
    Q_INVOKABLE void cutFrom(QObject* textItem);
    // Keeps a QML text field or editor from reading the clipboard whenever it changes.
    Q_INVOKABLE static void detachFromClipboard(QObject* textItem);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void download();
    Q_INVOKABLE void done();
    // "Quit Quorvel": ends Quorvel once the keyring holds the token as typed.
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void storeChanged();
    void updatesChanged();
    void sampleCountChanged();
    void toneCountChanged();
    void keyCopiedChanged();
    void keySaveChanged();
    void offersQuitChanged();

private:
    void setKeyCopied(bool copied);
    void editOwnTone(int index, QString Tone::*field, const QString& text);
    void storeDidChange();

    StorageManager& m_store;
    UpdateService& m_updateService;
    platform::Pasteboard& m_pasteboard;
    platform::MainQueue& m_mainQueue;
    std::function<void()> m_close;
    std::function<void()> m_quit;
    bool m_offersQuit = false;
    bool m_quitWaiting = false; // Quit pressed, the keyring still busy with the token
    bool m_keyCopied = false;
    int m_sampleCount = 0;
    int m_toneCount = 0;
    int m_keyEdits = 0; // edits of the token so far; a settle timer acts only for the latest
};
