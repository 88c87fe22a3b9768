// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GlobalShortcut.h"

#include "platform/DesktopKeybindings.h"
#include "platform/Shortcut.h"
#include "platform/TrayHost.h"
#include "store/StorageManager.h"
#include "util/Log.h"

namespace {

using platform::ShortcutStatus;
namespace shortcut = platform::shortcut;

constexpr Qt::KeyboardModifiers chordModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Combinations every Linux desktop (or the X server, or the kernel's consoles) keeps for
// itself, and what for.
QString reservedFor(QKeyCombination keys)
{
    const Qt::KeyboardModifiers m = keys.keyboardModifiers();
    const int key = keys.key();
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    if (m == ctrlAlt && key == Qt::Key_Delete)
        return GlobalShortcut::tr("logging out");
    if (m == ctrlAlt && key == Qt::Key_Backspace)
        return GlobalShortcut::tr("ending the graphical session");
    if (m == ctrlAlt && key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return GlobalShortcut::tr("switching to another console");
    if ((m == Qt::AltModifier || m == (Qt::AltModifier | Qt::ShiftModifier)) &&
        (key == Qt::Key_Tab || key == Qt::Key_Backtab))
        return GlobalShortcut::tr("switching windows");
    if (m == Qt::AltModifier && key == Qt::Key_F4)
        return GlobalShortcut::tr("closing windows");
    return {};
}

} // namespace

GlobalShortcut::GlobalShortcut(StorageManager& store, const platform::Platform& platform,
                               QObject* parent)
    : QObject(parent), m_store(store), m_platform(platform)
{
    if (m_platform.desktopKeybindings && m_platform.desktopKeybindings->isAvailable())
        m_desktopKeys = m_platform.desktopKeybindings->ownBinding();
    else
        m_platform.desktopKeybindings = nullptr;
    if (platform::KeyboardTap* tap = m_platform.keyboardTap) {
        tap->setShortcut(keys());
        tap->setStatusHandler([this] { statusDidChange(); });
    }
}

GlobalShortcut::~GlobalShortcut()
{
    if (m_platform.keyboardTap)
        m_platform.keyboardTap->setStatusHandler({});
}

QKeyCombination GlobalShortcut::keys() const
{
    return m_store.globalShortcut();
}

QString GlobalShortcut::text() const
{
    return shortcut::nativeText(keys());
}

QStringList GlobalShortcut::keyCaps() const
{
    return shortcut::capTexts(keys());
}

bool GlobalShortcut::isDefault() const
{
    return shortcut::sameKeys(keys(), shortcut::defaultKeys());
}

QString GlobalShortcut::resetLabel() const
{
    return tr("Reset to %1").arg(shortcut::nativeText(shortcut::defaultKeys()));
}

QString GlobalShortcut::setUpLabel() const
{
    return tr("Set up the shortcut in %1")
        .arg(m_platform.desktopKeybindings ? m_platform.desktopKeybindings->desktopName()
                                           : QStringLiteral("GNOME"));
}

GlobalShortcut::Binding GlobalShortcut::desktopBinding() const
{
    if (!m_desktopKeys)
        return Binding::None;
    return shortcut::sameKeys(*m_desktopKeys, keys()) ? Binding::Current : Binding::Other;
}

static ShortcutStatus statusOf(const platform::Platform& p)
{
    return p.keyboardTap ? p.keyboardTap->status() : ShortcutStatus();
}

QString GlobalShortcut::caption() const
{
    if (m_recording)
        return {};
    const ShortcutStatus status = statusOf(m_platform);
    const bool works = status.state == ShortcutStatus::State::Bound ||
                       (status.state == ShortcutStatus::State::BindYourself &&
                        desktopBinding() == Binding::Current);
    return works ? tr("— works system-wide") : QString();
}

QString GlobalShortcut::message() const
{
    if (!m_note.isEmpty())
        return m_note;
    const ShortcutStatus status = statusOf(m_platform);
    switch (status.state) {
    case ShortcutStatus::State::Off:
    case ShortcutStatus::State::Bound:
        return {};
    case ShortcutStatus::State::Binding:
        return tr("Waiting for the desktop to bind %1…").arg(text());
    case ShortcutStatus::State::BoundOther:
        return tr("The desktop bound Quorvel to %1 instead of %2.").arg(status.boundKeys, text());
    case ShortcutStatus::State::Taken: {
        QString holder = status.holder;
        if (holder.isEmpty() && m_platform.desktopKeybindings) {
            const QString own = m_platform.desktopKeybindings->holderOf(keys());
            if (!own.isEmpty())
                holder = QStringLiteral("%1 (“%2”)")
                             .arg(m_platform.desktopKeybindings->desktopName(), own);
        }
        return holder.isEmpty() ? tr("%1 is used by another program").arg(text())
                                : tr("%1 is used by %2").arg(text(), holder);
    }
    case ShortcutStatus::State::BindYourself: {
        const QString desktop = m_platform.desktopKeybindings
                                    ? m_platform.desktopKeybindings->desktopName()
                                    : QString();
        switch (desktopBinding()) {
        case Binding::Current:
            return tr("%1 runs Quorvel on %2.").arg(desktop, text());
        case Binding::Other:
            return tr("%1 runs Quorvel on %2, not on %3.")
                .arg(desktop, shortcut::nativeText(*m_desktopKeys), text());
        case Binding::None:
            break;
        }
        return desktop.isEmpty()
                   ? tr("This desktop does not let Quorvel take a shortcut itself.")
                   : tr("%1 does not let Quorvel take a shortcut itself.").arg(desktop);
    }
    }
    return {};
}

bool GlobalShortcut::isProblem() const
{
    if (!m_note.isEmpty())
        return m_noteIsProblem;
    const ShortcutStatus::State state = statusOf(m_platform).state;
    return state == ShortcutStatus::State::Taken || state == ShortcutStatus::State::BoundOther ||
           (state == ShortcutStatus::State::BindYourself && desktopBinding() != Binding::Current);
}

bool GlobalShortcut::hasConflict() const
{
    const ShortcutStatus::State state = statusOf(m_platform).state;
    return state == ShortcutStatus::State::Taken || state == ShortcutStatus::State::BoundOther ||
           (state == ShortcutStatus::State::BindYourself && desktopBinding() != Binding::Current);
}

QString GlobalShortcut::notificationBody() const
{
    if (canSetUpInDesktop())
        return tr("“%1” in Quorvel's settings makes %2 run Quorvel on %3.")
            .arg(setUpLabel(), m_platform.desktopKeybindings->desktopName(), text());
    return advice();
}

QString GlobalShortcut::advice() const
{
    if (m_recording)
        return {};
    const ShortcutStatus status = statusOf(m_platform);
    switch (status.state) {
    case ShortcutStatus::State::Taken: {
        QString advice = tr("Choose another shortcut with “Change…”.");
        if (m_platform.trayHost && m_platform.trayHost->isAvailable())
            advice +=
                QLatin1Char(' ') + tr("Meanwhile “Rewrite as me” in the tray menu works as ever.");
        return advice;
    }
    case ShortcutStatus::State::BindYourself:
        if (desktopBinding() == Binding::Current)
            return {};
        // Where Quorvel can write the binding, the button says it all.
        return m_platform.desktopKeybindings ? QString() : status.hint;
    default:
        return {};
    }
}

bool GlobalShortcut::canSetUpInDesktop() const
{
    return m_platform.desktopKeybindings && !m_recording &&
           statusOf(m_platform).state == ShortcutStatus::State::BindYourself &&
           desktopBinding() != Binding::Current;
}

QString GlobalShortcut::refusalFor(QKeyCombination keys) const
{
    const QString text = shortcut::nativeText(keys);
    if (!(keys.keyboardModifiers() & chordModifiers)) {
        return keys.keyboardModifiers() & Qt::ShiftModifier
                   ? tr("Shift alone is not enough: hold Ctrl, Alt or Super with the key.")
                   : tr("A shortcut needs Ctrl, Alt or Super held with the key.");
    }
    if (shortcut::keysymName(keys).isEmpty())
        return tr("%1 cannot be used as a shortcut.").arg(text);
    const QString reserved = reservedFor(keys);
    if (!reserved.isEmpty())
        return tr("%1 is kept by the desktop for %2.").arg(text, reserved);
    if (m_platform.desktopKeybindings) {
        const QString holder = m_platform.desktopKeybindings->holderOf(keys);
        if (!holder.isEmpty())
            return tr("%1 is used by %2 for “%3”.")
                .arg(text, m_platform.desktopKeybindings->desktopName(), holder);
    }
    return {};
}

bool GlobalShortcut::change(QKeyCombination keys)
{
    keys = QKeyCombination(keys.keyboardModifiers() & (chordModifiers | Qt::ShiftModifier),
                           keys.key());
    if (const QString refusal = refusalFor(keys); !refusal.isEmpty()) {
        util::logLine(QStringLiteral("❌ [Shortcut] %1 refused: %2")
                          .arg(shortcut::portableText(keys), refusal));
        setNote(refusal, true);
        return false;
    }
    // The desktop's binding moves first: where it cannot, the shortcut stays as it was.
    if (m_platform.desktopKeybindings && m_desktopKeys) {
        QString error;
        if (!m_platform.desktopKeybindings->bind(keys, &error)) {
            setNote(error, true);
            return false;
        }
        m_desktopKeys = keys;
    }
    const bool moved = !shortcut::sameKeys(keys, this->keys());
    m_store.setGlobalShortcut(keys);
    util::logLine(
        QStringLiteral("⌨️ [Shortcut] The shortcut is %1").arg(shortcut::portableText(keys)));
    m_recording = false;
    m_note.clear();
    if (m_platform.keyboardTap) {
        m_platform.keyboardTap->setShortcut(keys);
        m_platform.keyboardTap->setSuspended(false);
    }
    if (moved)
        Q_EMIT keysChanged();
    Q_EMIT changed();
    return true;
}

void GlobalShortcut::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    // Quorvel's own grab would swallow the current keys before the window saw them.
    if (m_platform.keyboardTap)
        m_platform.keyboardTap->setSuspended(true);
    setNote(tr("Press the new shortcut, or Esc to keep %1.").arg(text()), false);
}

void GlobalShortcut::cancelRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (m_platform.keyboardTap)
        m_platform.keyboardTap->setSuspended(false);
    setNote({}, false);
}

bool GlobalShortcut::recordKey(int key, int modifiers)
{
    if (!m_recording || shortcut::isModifierKey(key))
        return false;
    const auto held = Qt::KeyboardModifiers(modifiers) & (chordModifiers | Qt::ShiftModifier);
    if (key == Qt::Key_Escape && held == Qt::NoModifier) {
        cancelRecording();
        return false;
    }
    // Shift+Tab reaches programs as Backtab; the desktops bind it as Tab with Shift.
    if (key == Qt::Key_Backtab)
        key = Qt::Key_Tab;
    return change(QKeyCombination(held, Qt::Key(key)));
}

void GlobalShortcut::reset()
{
    if (m_recording)
        cancelRecording();
    change(shortcut::defaultKeys());
}

void GlobalShortcut::setUpInDesktop()
{
    if (!m_platform.desktopKeybindings)
        return;
    if (const QString refusal = refusalFor(keys()); !refusal.isEmpty()) {
        setNote(refusal, true);
        return;
    }
    QString error;
    if (!m_platform.desktopKeybindings->bind(keys(), &error)) {
        setNote(error, true);
        return;
    }
    m_desktopKeys = keys();
    setNote({}, false);
}

void GlobalShortcut::setNote(QString note, bool problem)
{
    m_note = std::move(note);
    m_noteIsProblem = problem;
    Q_EMIT changed();
}

void GlobalShortcut::statusDidChange()
{
    if (statusOf(m_platform).state == ShortcutStatus::State::BindYourself &&
        desktopBinding() == Binding::Current)
        util::logLine(
            QStringLiteral("✅ [Shortcut] %1 runs Quorvel on %2 (its own custom shortcut)")
                .arg(m_platform.desktopKeybindings->desktopName(), shortcut::portableText(keys())));
    // A refusal stays on screen until the next change; the status says the rest.
    if (!m_recording && !m_noteIsProblem)
        m_note.clear();
    Q_EMIT changed();
}
