// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsViewModel.h"

#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "settings/TextFieldClipboard.h"
#include "store/StorageManager.h"
#include "update/UpdateService.h"
#include "util/Log.h"
#include "wire/Characters.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QWindow>
#include <memory>

#include <algorithm>

SettingsViewModel::SettingsViewModel(StorageManager& store, UpdateService& updateService,
                                     platform::Pasteboard& pasteboard,
                                     platform::MainQueue& mainQueue, QObject* parent)
    : QObject(parent), m_store(store), m_updateService(updateService), m_pasteboard(pasteboard),
      m_mainQueue(mainQueue), m_sampleCount(sampleCount()), m_toneCount(toneCount())
{
    connect(&m_store, &StorageManager::changed, this, &SettingsViewModel::storeDidChange);
    connect(&m_updateService, &UpdateService::changed, this, &SettingsViewModel::updatesChanged);
    connect(&m_store, &StorageManager::apiKeySaveChanged, this, &SettingsViewModel::keySaveChanged);
}

void SettingsViewModel::storeDidChange()
{
    Q_EMIT storeChanged();
    const int count = sampleCount();
    if (count != m_sampleCount) {
        m_sampleCount = count;
        Q_EMIT sampleCountChanged();
    }
    const int tones = toneCount();
    if (tones != m_toneCount) {
        m_toneCount = tones;
        Q_EMIT toneCountChanged();
    }
}

QString SettingsViewModel::apiKey() const
{
    return m_store.apiKey();
}

void SettingsViewModel::setApiKey(const QString& apiKey)
{
    m_store.editApiKey(apiKey);
    const int edit = ++m_keyEdits;
    QPointer<SettingsViewModel> self(this);
    m_mainQueue.after(keySettleSeconds, [self, edit] {
        if (self && self->m_keyEdits == edit)
            self->commitApiKey();
    });
}

void SettingsViewModel::commitApiKey()
{
    m_store.saveApiKey();
}

void SettingsViewModel::retryKeySave()
{
    m_store.retryApiKeySave();
}

QString SettingsViewModel::keySaveError() const
{
    return m_store.apiKeySaveError();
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
    return tr("Last checked: %1")
        .arg(QLocale().toString(last->toLocalTime(), QLocale::ShortFormat));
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
    return info ? tr("Update Available: v%1").arg(info->currentVersion) : QString();
}

QString SettingsViewModel::releaseNotes() const
{
    const auto& info = m_updateService.updateInfo();
    return info ? info->releaseNotes : QString();
}

void SettingsViewModel::pasteFromClipboard()
{
    QPointer<SettingsViewModel> self(this);
    m_pasteboard.readText([self](const platform::PasteboardText& read) {
        if (!self)
            return;
        if (read.timedOut) {
            util::logLine(
                QStringLiteral("📋 [Settings] Clipboard read timed out: its owner did not answer"));
            return;
        }
        if (!read.text) {
            util::logLine(QStringLiteral("📋 [Settings] No string content in clipboard"));
            return;
        }
        // The clipboard may hold the token: nothing of it goes to the log.
        util::logLine(QStringLiteral("📋 [Settings] Pasted from clipboard"));
        self->m_store.setApiKey(read.text->trimmed());
    });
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

QVariantList SettingsViewModel::tones() const
{
    const QList<Tone> list = m_store.tones();
    QVariantList out;
    for (int i = 0; i < list.size(); ++i) {
        const Tone& tone = list.at(i);
        out.append(QVariantMap{
            {QStringLiteral("builtIn"), tone.isBuiltIn()},
            {QStringLiteral("title"), tone.title()},
            {QStringLiteral("name"), tone.name},
            {QStringLiteral("instruction"), tone.instruction},
            {QStringLiteral("instructionLength"), wire::characterCount(tone.instruction)},
            {QStringLiteral("visible"), tone.visible},
            {QStringLiteral("canHide"), !tones::isLastShown(list, i)},
        });
    }
    return out;
}

int SettingsViewModel::toneCount() const
{
    return int(m_store.tones().size());
}

bool SettingsViewModel::canAddTone() const
{
    const QList<Tone> list = m_store.tones();
    return std::count_if(list.cbegin(), list.cend(), [](const Tone& t) { return !t.isBuiltIn(); }) <
           tones::maxOwn;
}

void SettingsViewModel::addTone()
{
    if (!canAddTone())
        return;
    QList<Tone> list = m_store.tones();
    list.append(Tone::own(QString(), QString()));
    m_store.setTones(list);
}

void SettingsViewModel::removeTone(int index)
{
    QList<Tone> list = m_store.tones();
    if (index < 0 || index >= list.size() || list.at(index).isBuiltIn())
        return;
    list.removeAt(index);
    m_store.setTones(list);
}

void SettingsViewModel::setToneName(int index, const QString& name)
{
    editOwnTone(index, &Tone::name, name);
}

void SettingsViewModel::setToneInstruction(int index, const QString& instruction)
{
    editOwnTone(index, &Tone::instruction, instruction);
}

void SettingsViewModel::editOwnTone(int index, QString Tone::*field, const QString& text)
{
    QList<Tone> list = m_store.tones();
    if (index < 0 || index >= list.size() || list.at(index).isBuiltIn() ||
        list.at(index).*field == text)
        return;
    list[index].*field = text;
    m_store.setTones(list);
}

void SettingsViewModel::setToneVisible(int index, bool visible)
{
    QList<Tone> list = m_store.tones();
    if (index < 0 || index >= list.size() || list.at(index).visible == visible ||
        (!visible && tones::isLastShown(list, index)))
        return;
    list[index].visible = visible;
    m_store.setTones(list);
}

void SettingsViewModel::moveTone(int index, int to)
{
    QList<Tone> list = m_store.tones();
    if (index < 0 || index >= list.size() || to < 0 || to >= list.size() || to == index)
        return;
    list.move(index, to);
    m_store.setTones(list);
}

void SettingsViewModel::pasteInto(QObject* textItem)
{
    textfield::paste(m_pasteboard, textItem);
}

void SettingsViewModel::pasteIntoTokenField(QObject* textItem)
{
    QPointer<QObject> field(textItem);
    QPointer<SettingsViewModel> self(this);
    textfield::paste(m_pasteboard, textItem, [self, field] {
        if (self && field)
            self->m_store.setApiKey(field->property("text").toString());
    });
}

void SettingsViewModel::copyFrom(QObject* textItem)
{
    textfield::copy(m_pasteboard, textItem);
}

void SettingsViewModel::cutFrom(QObject* textItem)
{
    textfield::cut(m_pasteboard, textItem);
}

void SettingsViewModel::detachFromClipboard(QObject* textItem)
{
    textfield::detachFromClipboard(textItem);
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

void SettingsViewModel::setOffersQuit(bool offers)
{
    if (offers == m_offersQuit)
        return;
    m_offersQuit = offers;
    Q_EMIT offersQuitChanged();
}

void SettingsViewModel::quit()
{
    // A token still settling, or on its way to the keyring, would go with the process: quit
    // once the keyring has taken it. Where it does not, the page says why, and Quit again
    // quits.
    commitApiKey();
    if (m_store.apiKeySave() != StorageManager::ApiKeySave::Saving) {
        if (m_quit)
            m_quit();
        return;
    }
    if (m_quitWaiting)
        return;
    m_quitWaiting = true;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&m_store, &StorageManager::apiKeySaveChanged, this, [this, connection] {
        const StorageManager::ApiKeySave save = m_store.apiKeySave();
        if (save == StorageManager::ApiKeySave::Saving)
            return;
        QObject::disconnect(*connection);
        m_quitWaiting = false;
        if (save == StorageManager::ApiKeySave::Saved && m_quit)
            m_quit();
    });
}
