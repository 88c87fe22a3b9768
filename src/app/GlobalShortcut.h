// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyboardTap.h"
#include "platform/Platform.h"

#include <QKeyCombination>
#include <QObject>
#include <QStringList>
#include <optional>

class StorageManager;

// The global shortcut as the user chooses and sees it: its keys (stored in the settings),
// recording new ones, what the desktop made of them, and, where the desktop lets no program
// take keys, writing the desktop's own binding for the user. Every text that shows the
// shortcut comes from here. Main thread only.
class GlobalShortcut : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QStringList keyCaps READ keyCaps NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY changed)
    Q_PROPERTY(QString resetLabel READ resetLabel CONSTANT)
    // Beside the key caps: "— works system-wide" while the keys reach Quorvel.
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    // Under the key caps: a conflict, a refusal, what the desktop did; empty when all is well.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool isProblem READ isProblem NOTIFY changed)
    // What the user can do about it: another shortcut, or the line or steps that bind the
    // command on a desktop where Quorvel cannot.
    Q_PROPERTY(QString advice READ advice NOTIFY changed)
    Q_PROPERTY(bool canSetUpInDesktop READ canSetUpInDesktop NOTIFY changed)
    Q_PROPERTY(QString setUpLabel READ setUpLabel CONSTANT)

public:
    GlobalShortcut(StorageManager& store, const platform::Platform& platform,
                   QObject* parent = nullptr);
    ~GlobalShortcut() override;

    QKeyCombination keys() const;
    QString text() const;
    QStringList keyCaps() const;
    bool isRecording() const { return m_recording; }
    bool isDefault() const;
    QString resetLabel() const;
    QString caption() const;
    QString message() const;
    bool isProblem() const;
    QString advice() const;
    bool canSetUpInDesktop() const;
    QString setUpLabel() const;
    // Whether the keys fail to reach Quorvel (another program holds them, the desktop bound
    // others, or lets no program bind any): what a notification is for when no window is open.
    bool hasConflict() const;
    // What that notification says below the message: what the user can do.
    QString notificationBody() const;

    // Why these keys cannot be the shortcut, in a word; empty when they can.
    QString refusalFor(QKeyCombination keys) const;
    // Makes these keys the shortcut: stored, and taken at once by the tap (and by the
    // desktop's binding where Quorvel wrote one). False, with message() saying why, when they
    // are refused.
    bool change(QKeyCombination keys);

    // "Change…": the next key combination pressed becomes the shortcut.
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void cancelRecording();
    // A key pressed while recording, as Qt names it: a modifier alone waits for the key,
    // Escape alone keeps the shortcut as it is; a refused combination keeps recording with
    // the reason shown. True once the key was taken (recording is over then).
    Q_INVOKABLE bool recordKey(int key, int modifiers);
    Q_INVOKABLE void reset();
    // "Set up the shortcut in GNOME": writes the desktop's binding for the current keys.
    Q_INVOKABLE void setUpInDesktop();

Q_SIGNALS:
    void changed();
    // The keys are others now.
    void keysChanged();

private:
    enum class Binding { None, Current, Other }; // Quorvel's own binding in the desktop
    void statusDidChange();
    Binding desktopBinding() const;
    void setNote(QString note, bool problem);

    StorageManager& m_store;
    platform::Platform m_platform;
    bool m_recording = false;
    QString m_note; // a refusal or a recording prompt, shown instead of the status
    bool m_noteIsProblem = false;
    std::optional<QKeyCombination> m_desktopKeys; // Quorvel's binding in the desktop, if any
};
