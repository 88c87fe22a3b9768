// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class StorageManager;
class UpdateService;

namespace platform {
class MainQueue;
class Pasteboard;
} // namespace platform

// What the settings page shows and does: the token, the writing samples, the update checks.
// Every edit goes to the settings store at once, which writes it through; there is nothing to
// save. Main thread only.
class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY storeChanged)
    Q_PROPERTY(bool hasApiKey READ hasApiKey NOTIFY storeChanged)
    Q_PROPERTY(bool keyCopied READ keyCopied NOTIFY keyCopiedChanged)
    Q_PROPERTY(QStringList examples READ examples NOTIFY storeChanged)
    // Changes only when a sample is added or removed, so editing one keeps every editor.
    Q_PROPERTY(int sampleCount READ sampleCount NOTIFY sampleCountChanged)
    Q_PROPERTY(bool canAddSample READ canAddSample NOTIFY sampleCountChanged)
    Q_PROPERTY(bool updateCheckEnabled READ updateCheckEnabled WRITE setUpdateCheckEnabled NOTIFY
                   storeChanged)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY storeChanged)
    Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY updatesChanged)
    Q_PROPERTY(bool showsUpdate READ showsUpdate NOTIFY updatesChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY updatesChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY updatesChanged)

public:
    // "Add sample" is offered only below this many samples; more stored ones are still shown.
    static constexpr int maxOfferedSamples = 5;
    static constexpr double copyFeedbackSeconds = 1.5;

    SettingsViewModel(StorageManager& store, UpdateService& updateService,
                      platform::Pasteboard& pasteboard, platform::MainQueue& mainQueue,
                      QObject* parent = nullptr);

    // What "Done" does: the window's owner closes the window. Without one, the window that
    // has the focus closes.
    void setCloseHandler(std::function<void()> close) { m_close = std::move(close); }

    QString apiKey() const;
    void setApiKey(const QString& apiKey); // exactly as typed
    bool hasApiKey() const { return !apiKey().isEmpty(); }
    bool keyCopied() const { return m_keyCopied; }
    QStringList examples() const;
    int sampleCount() const { return int(examples().size()); }
    bool canAddSample() const { return sampleCount() < maxOfferedSamples; }
    bool updateCheckEnabled() const;
    void setUpdateCheckEnabled(bool enabled);
    // "Last checked: " and the time of the last finished check in the user's locale's short
    // date and time; empty before any check.
    QString lastCheckedText() const;
    bool isCheckingForUpdates() const;
    bool showsUpdate() const;
    QString updateTitle() const;
    QString releaseNotes() const;

    // The clipboard's text, without the blanks and line breaks around it, becomes the token.
    Q_INVOKABLE void pasteFromClipboard();
    // The token onto the clipboard, marked as a secret for clipboard managers.
    Q_INVOKABLE void copyApiKey();
    Q_INVOKABLE void addSample();
    Q_INVOKABLE void removeSample(int index);
    Q_INVOKABLE void setSample(int index, const QString& text);
    // What Ctrl+V inserts into the page's fields: the clipboard's text, read through Quorvel's
    // own clipboard (see detachFromClipboard).
    Q_INVOKABLE QString clipboardText() const;
    // Keeps a QML text field or editor from reading the clipboard whenever it changes. Quorvel
    // serves its clipboard from a connection of its own on the main thread; Qt's text items
    // read the clipboard through Qt's connection and wait for the answer, which that thread
    // can then never give: the whole program stood still for seconds after each copy.
    Q_INVOKABLE static void detachFromClipboard(QObject* textItem);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void download();
    Q_INVOKABLE void done();

Q_SIGNALS:
    void storeChanged();
    void updatesChanged();
    void sampleCountChanged();
    void keyCopiedChanged();

private:
    void setKeyCopied(bool copied);
    void storeDidChange();

    StorageManager& m_store;
    UpdateService& m_updateService;
    platform::Pasteboard& m_pasteboard;
    platform::MainQueue& m_mainQueue;
    std::function<void()> m_close;
    bool m_keyCopied = false;
    int m_sampleCount = 0;
};
