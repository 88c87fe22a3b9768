// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// In-memory stand-ins for the platform, for the logic above it.

#include "platform/Accessibility.h"
#include "platform/CredentialStore.h"
#include "platform/DesktopKeybindings.h"
#include "platform/KeySynth.h"
#include "platform/KeyboardTap.h"
#include "platform/Notifications.h"
#include "platform/Pasteboard.h"
#include "platform/Shortcut.h"
#include "platform/TrayHost.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>
#include <utility>

namespace platform {

class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmost;
    QList<RunningApplication> activated;
    QList<QUrl> opened;
    std::optional<QRect> frame; // of every window

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    void activate(const RunningApplication& app) override
    {
        activated.append(app);
        frontmost = app;
    }
    void openUrl(const QUrl& url) override { opened.append(url); }
    std::optional<QRect> windowFrame(const RunningApplication&) override { return frame; }
};

// A scripted focused element.
class FakeElement final : public AccessibleElement {
public:
    QString selection;
    TextRange range; // where the selection lies
    QString text;    // the whole text, which setSelection selects from
    int selectCode = ax::Success;
    bool selectionIgnored = false; // setSelection answers success and changes nothing
    QList<TextRange> selects;      // every setSelection asked for
    int readCode = ax::Success;
    int writeCode = ax::Success; // what a write answers once read back
    ElementKind kind = ElementKind::Other;
    QList<QString> attempts; // every write asked for
    QList<QString> written;  // the writes that landed

    // What a write or a paste does to a field with a whole text: the selection, or nothing at
    // the caret (an empty range), becomes the new text, and the caret follows it.
    void replaceSelection(const QString& with)
    {
        if (text.isEmpty() && range == TextRange())
            return;
        text = text.left(range.start) + with + text.mid(range.end);
        range.start = range.end = range.start + int(with.size());
        selection.clear();
    }
    // Control+A in a field.
    void selectAll()
    {
        range = {0, int(text.size())};
        selection = text;
    }
    // The field lets go of its selection, leaving the caret at offset.
    void dropSelection(int caret)
    {
        selection.clear();
        range = {caret, caret};
    }
};

class FakeAccessibility final : public Accessibility {
public:
    bool trusted = true;
    int promptCount = 0;
    int focusCode = ax::Success;
    std::shared_ptr<FakeElement> element = std::make_shared<FakeElement>();
    QList<qint64> askedPids;

    bool isProcessTrusted(bool prompt) override
    {
        if (prompt)
            ++promptCount;
        return trusted;
    }
    int focusedElement(qint64 pid, ElementPtr* out) override
    {
        askedPids.append(pid);
        if (focusCode != ax::Success || !element)
            return focusCode != ax::Success ? focusCode : ax::NoValue;
        *out = element;
        return ax::Success;
    }
    int selectedText(const ElementPtr& e, QString* out, TextRange* range = nullptr) override
    {
        auto* el = static_cast<FakeElement*>(e.get());
        if (el->readCode == ax::Success) {
            *out = el->selection;
            if (range)
                *range = el->range;
        }
        return el->readCode;
    }
    int text(const ElementPtr& e, const TextRange& range, QString* out) override
    {
        auto* el = static_cast<FakeElement*>(e.get());
        if (el->readCode != ax::Success)
            return el->readCode;
        const int end = range.end < 0 ? int(el->text.size()) : range.end;
        *out = el->text.mid(range.start, end - range.start);
        return ax::Success;
    }
    int setSelection(const ElementPtr& e, const TextRange& range) override
    {
        auto* el = static_cast<FakeElement*>(e.get());
        el->selects.append(range);
        if (el->selectCode != ax::Success || el->selectionIgnored)
            return el->selectCode;
        el->range = range;
        el->selection = el->text.mid(range.start, range.end - range.start);
        return ax::Success;
    }
    int setSelectedText(const ElementPtr& e, const QString& text) override
    {
        auto* el = static_cast<FakeElement*>(e.get());
        el->attempts.append(text);
        if (el->writeCode == ax::Success) {
            el->written.append(text);
            el->selection = text;
            el->replaceSelection(text);
        }
        return el->writeCode;
    }
    ElementKind kindOf(const ElementPtr& e) override
    {
        return static_cast<FakeElement*>(e.get())->kind;
    }
};

class FakeKeyboardTap final : public KeyboardTap {
public:
    bool canStart = true;
    int starts = 0;
    bool suspended = false;
    QKeyCombination keys = shortcut::defaultKeys();
    QList<QKeyCombination> shortcuts; // every setShortcut() asked for
    std::function<bool(const KeyEvent&)> handler;
    ShortcutStatus current;
    std::function<void()> statusHandler;

    bool start(std::function<bool(const KeyEvent&)> h) override
    {
        ++starts;
        if (!canStart)
            return false;
        handler = std::move(h);
        setStatus({ShortcutStatus::State::Bound, {}, {}, {}});
        return true;
    }
    void setShortcut(QKeyCombination k) override
    {
        keys = k;
        shortcuts.append(k);
    }
    void setSuspended(bool s) override { suspended = s; }
    ShortcutStatus status() const override { return current; }
    void setStatusHandler(std::function<void()> h) override { statusHandler = std::move(h); }
    // What the desktop answers.
    void setStatus(ShortcutStatus s)
    {
        current = std::move(s);
        if (statusHandler)
            statusHandler();
    }
    // A press of the keys the tap holds; true when the tap swallowed the event. Keys the tap
    // was not asked for, or a suspended tap, never reach the handler, as with a real grab.
    bool press(int key, uint64_t flags)
    {
        if (!handler || suspended)
            return false;
        return handler({key, flags});
    }
};

// Records what would have been shown; `shown` false: no server.
class FakeNotifications final : public Notifications {
public:
    bool available = true;
    QList<Notification> shown;
    std::function<void(const QString&)> lastInvoked;

    bool notify(const Notification& n, std::function<void(const QString&)> invoked) override
    {
        if (!available)
            return false;
        shown.append(n);
        lastInvoked = std::move(invoked);
        return true;
    }
};

// A desktop's own shortcuts (by their keys' portable text) and Quorvel's binding there.
class FakeDesktopKeybindings final : public DesktopKeybindings {
public:
    bool available = true;
    QHash<QString, QString> used; // "Ctrl+Alt+Left" -> "Switch to workspace left"
    std::optional<QKeyCombination> own;
    int binds = 0;
    QString bindError; // set: the desktop's settings refuse the write

    bool isAvailable() override { return available; }
    QString desktopName() const override { return QStringLiteral("GNOME"); }
    QString holderOf(QKeyCombination keys) override
    {
        return used.value(shortcut::portableText(keys));
    }
    std::optional<QKeyCombination> ownBinding() override { return own; }
    bool bind(QKeyCombination keys, QString* error) override
    {
        if (!bindError.isEmpty()) {
            if (error)
                *error = bindError;
            return false;
        }
        ++binds;
        own = keys;
        return true;
    }
};

class FakeKeySynth final : public KeySynth {
public:
    QList<int> posted;
    std::function<void(int)> onPost; // the "frontmost program" reacting to the chord
    QString unavailable;             // set: a desktop where no key can be sent
    bool postControlChord(int keyCode) override
    {
        if (!unavailable.isEmpty())
            return false;
        posted.append(keyCode);
        if (onPost)
            onPost(keyCode);
        return true;
    }
    QString unavailableReason() const override { return unavailable; }
};

class FakePasteboard final : public Pasteboard {
public:
    // The processes the fake tells apart: Quorvel itself and the other programs of a test.
    static constexpr qint64 ownPid = 1000;
    static constexpr qint64 otherPid = 2000;

    PasteboardSnapshot contents; // formats currently held
    std::optional<QString> primary;
    qint64 primaryOwner = 0;
    qint64 changes = 0;
    QList<std::pair<qint64, qint64>> owners; // (change count after the change, owner's pid)
    QList<QString> transientTexts;
    int snapshots = 0;
    int snapshotsIncomplete = 0; // the next snapshots that a budget cuts short

    // Reads wait in heldReads until answerReads() while holdReads is on, as behind a slow
    // owner; with readsTimeOut they answer that the owner did not answer.
    bool holdReads = false;
    bool readsTimeOut = false;
    QList<TextCallback> heldReads;

    std::optional<QString> text(int = 1000) override
    {
        for (const auto& [mime, bytes] : contents.formats)
            if (mime == QLatin1String("text/plain;charset=utf-8") ||
                mime == QLatin1String("text/plain"))
                return QString::fromUtf8(bytes);
        return std::nullopt;
    }
    void readText(TextCallback done, int = 1000) override
    {
        if (holdReads)
            heldReads.append(std::move(done));
        else
            answerRead(done);
    }
    void answerReads()
    {
        const auto reads = std::exchange(heldReads, {});
        for (const auto& done : reads)
            answerRead(done);
    }
    void answerRead(const TextCallback& done)
    {
        if (readsTimeOut)
            done({std::nullopt, true});
        else
            done({text(), false});
    }
    void clear() override
    {
        contents = {};
        changed(0);
    }
    void setText(const QString& text, bool transient = false) override
    {
        contents = {};
        contents.formats.append({QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()});
        if (transient)
            transientTexts.append(text);
        changed(ownPid);
    }
    // Another program taking the clipboard.
    void externalSet(const PasteboardSnapshot& s, qint64 pid = otherPid)
    {
        contents = s;
        changed(pid);
    }
    qint64 changeCount() override { return changes; }
    QList<qint64> ownersSince(qint64 count) override
    {
        QList<qint64> pids;
        for (const auto& [after, pid] : std::as_const(owners))
            if (after > count)
                pids.append(pid);
        return pids;
    }
    PasteboardSnapshot snapshot() override
    {
        ++snapshots;
        PasteboardSnapshot s = contents;
        if (snapshotsIncomplete > 0) {
            --snapshotsIncomplete;
            s.complete = false;
            if (!s.formats.isEmpty())
                s.formats.removeLast();
        }
        return s;
    }
    void restore(const PasteboardSnapshot& s) override
    {
        contents = s;
        changed(ownPid);
    }
    std::optional<QString> primaryText(int = 1000) override { return primary; }
    qint64 primaryOwnerPid() override { return primaryOwner; }

private:
    void changed(qint64 pid)
    {
        ++changes;
        owners.append({changes, pid});
    }
};

class FakeCredentialStore final : public CredentialStore {
public:
    QHash<QString, QString> items;
    bool available = true;
    Failure failure = Failure::NoService; // what an unavailable store reports
    int writes = 0;                       // that reached the store
    int writeCalls = 0;                   // every write asked for, answered or not
    // Held answers: while true, calls wait in `held` until answerHeld() (a keyring waiting
    // for the user to unlock it).
    bool hold = false;
    QList<std::function<void()>> held;

    void read(const QString& account, ReadCallback done) override
    {
        answer([this, account, done] {
            if (!available)
                return done({Status::Unavailable, {}, failure});
            auto it = items.constFind(account);
            done(it == items.cend() ? ReadResult{Status::NotFound, {}}
                                    : ReadResult{Status::Ok, *it});
        });
    }
    void write(const QString& account, const QString& secret, StatusCallback done) override
    {
        ++writeCalls;
        answer([this, account, secret, done] {
            if (!available)
                return done(Status::Unavailable, failure);
            ++writes;
            items.insert(account, secret);
            done(Status::Ok, Failure::None);
        });
    }
    void remove(const QString& account, StatusCallback done) override
    {
        answer([this, account, done] {
            if (!available)
                return done(Status::Unavailable, failure);
            done(items.remove(account) ? Status::Ok : Status::NotFound, Failure::None);
        });
    }
    // Answers the calls held so far, in order; calls they make wait while `hold` is on.
    void answerHeld()
    {
        const auto calls = std::exchange(held, {});
        for (const auto& call : calls)
            call();
    }

private:
    void answer(std::function<void()> call)
    {
        if (hold)
            held.append(std::move(call));
        else
            call();
    }
};

class FakeTrayHost final : public TrayHost {
public:
    bool available = false;
    std::function<void(bool)> handler;

    bool isAvailable() override { return available; }
    void setChangeHandler(std::function<void(bool)> h) override { handler = std::move(h); }
    // A host starting or going away.
    void set(bool now)
    {
        const bool changed = now != available;
        available = now;
        if (changed && handler)
            handler(now);
    }
};

} // namespace platform
