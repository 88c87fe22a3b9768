// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsViewModel.h"

#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "settings/StorageManager.h"
#include "update/UpdateService.h"
#include "util/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QWindow>

SettingsViewModel::SettingsViewModel(StorageManager& store, UpdateService& updateService,
                                     platform::Pasteboard& pasteboard,
                                     platform::MainQueue& mainQueue, QObject* parent)
    : QObject(parent), m_store(store), m_updateService(updateService), m_pasteboard(pasteboard),
      m_mainQueue(mainQueue), m_sampleCount(sampleCount())
{
    connect(&m_store, &StorageManager::changed, this, &SettingsViewModel::storeDidChange);
    connect(&m_updateService, &UpdateService::changed, this, &SettingsViewModel::updatesChanged);
}

void SettingsViewModel::storeDidChange()
{
    Q_EMIT storeChanged();
    const int count = sampleCount();
    if (count != m_sampleCount) {
        m_sampleCount = count;
        Q_EMIT sampleCountChanged();
    }
}

QString SettingsViewModel::apiKey() const
{
    return m_store.apiKey();
}

void SettingsViewModel::setApiKey(const QString& apiKey)
{
    m_store.setApiKey(apiKey);
}

QStringList SettingsViewModel::examples() const
{
    return m_store.examples();
}

bool SettingsViewModel::updateCheckEnabled() const
{
    return m_store.updateCheckEnabled();
}

void SettingsViewModel::setUpdateCheckEnabled(bool enabled)
{
    m_store.setUpdateCheckEnabled(enabled);
}

QString SettingsViewModel::lastCheckedText() const
{
    const auto last = m_store.lastVersionCheck();
    if (!last)
        return {};
    return QStringLiteral("Last checked: ") +
           QLocale().toString(last->toLocalTime(), QLocale::ShortFormat);
}

bool SettingsViewModel::isCheckingForUpdates() const
{
    return m_updateService.isCheckingForUpdates();
}

bool SettingsViewModel::showsUpdate() const
{
    return m_updateService.updateAvailable() && m_updateService.updateInfo().has_value();
}

QString SettingsViewModel::updateTitle() const
{
    const auto& info = m_updateService.updateInfo();
    return info ? QStringLiteral("Update Available: v") + info->currentVersion : QString();
}

QString SettingsViewModel::releaseNotes() const
{
    const auto& info = m_updateService.updateInfo();
    return info ? info->releaseNotes : QString();
}

void SettingsViewModel::pasteFromClipboard()
{
    const auto text = m_pasteboard.text();
    if (!text) {
        util::logLine(QStringLiteral("📋 [Settings] No string content in clipboard"));
        return;
    }
    // The clipboard may hold the token: nothing of it goes to the log.
    util::logLine(QStringLiteral("📋 [Settings] Pasted from clipboard"));
    m_store.setApiKey(text->trimmed());
}

void SettingsViewModel::copyApiKey()
{
    m_pasteboard.clear();
    m_pasteboard.setText(m_store.apiKey(), /*transient=*/true);
    setKeyCopied(true);
    // Every press has its own reset; the first one due clears the mark.
    QPointer<SettingsViewModel> self(this);
    m_mainQueue.after(copyFeedbackSeconds, [self] {
        if (self)
            self->setKeyCopied(false);
    });
}

void SettingsViewModel::setKeyCopied(bool copied)
{
    if (m_keyCopied == copied)
        return;
    m_keyCopied = copied;
    Q_EMIT keyCopiedChanged();
}

void SettingsViewModel::addSample()
{
    QStringList samples = m_store.examples();
    samples.append(QString());
    m_store.setExamples(samples);
}

void SettingsViewModel::removeSample(int index)
{
    QStringList samples = m_store.examples();
    if (index < 0 || index >= samples.size())
        return;
    samples.removeAt(index);
    m_store.setExamples(samples);
}

void SettingsViewModel::setSample(int index, const QString& text)
{
    QStringList samples = m_store.examples();
    if (index < 0 || index >= samples.size() || samples.at(index) == text)
        return;
    samples[index] = text;
    m_store.setExamples(samples);
}

QString SettingsViewModel::clipboardText() const
{
    return m_pasteboard.text().value_or(QString());
}

void SettingsViewModel::detachFromClipboard(QObject* textItem)
{
    if (textItem)
        QObject::disconnect(QGuiApplication::clipboard(), nullptr, textItem, nullptr);
}

void SettingsViewModel::checkForUpdates()
{
    m_updateService.checkForUpdates(/*silent=*/false);
}

void SettingsViewModel::download()
{
    m_updateService.openDownloadURL();
}

void SettingsViewModel::done()
{
    if (m_close) {
        m_close();
        return;
    }
    if (QWindow* window = QGuiApplication::focusWindow())
        window->close();
}
