// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Shortcut.h"

#include "platform/KeyboardTap.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <xkbcommon/xkbcommon.h>

namespace platform::shortcut {

namespace {

constexpr Qt::KeyboardModifiers usedModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

// Keys without a character of their own, by their keysym name.
struct NamedKey {
    Qt::Key key;
    const char* keysym;
};
constexpr NamedKey namedKeys[] = {
    {Qt::Key_Space, "space"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Return, "Return"},
    {Qt::Key_Enter, "KP_Enter"},
    {Qt::Key_Escape, "Escape"},
    {Qt::Key_Backspace, "BackSpace"},
    {Qt::Key_Insert, "Insert"},
    {Qt::Key_Delete, "Delete"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "Page_Up"},
    {Qt::Key_PageDown, "Page_Down"},
    {Qt::Key_Left, "Left"},
    {Qt::Key_Up, "Up"},
    {Qt::Key_Right, "Right"},
    {Qt::Key_Down, "Down"},
    {Qt::Key_Print, "Print"},
    {Qt::Key_Pause, "Pause"},
    {Qt::Key_ScrollLock, "Scroll_Lock"},
    {Qt::Key_Menu, "Menu"},
};

} // namespace

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
    case 0:
        return true;
    default:
        return false;
    }
}

namespace {

QString keysymNameOfKey(int key)
{
    for (const NamedKey& named : namedKeys)
        if (named.key == key)
            return QString::fromLatin1(named.keysym);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    if (key >= 0x20 && key < 0x01000000) {
        // A key that writes a character: Qt names it by the upper-case character.
        const char32_t lower = QChar::toLower(char32_t(key));
        const xkb_keysym_t sym = xkb_utf32_to_keysym(lower);
        char name[64];
        if (sym != XKB_KEY_NoSymbol && xkb_keysym_get_name(sym, name, sizeof name) > 0)
            return QString::fromLatin1(name);
    }
    return {};
}

int keyOfKeysymName(const QString& name)
{
    for (const NamedKey& named : namedKeys)
        if (name.compare(QLatin1String(named.keysym), Qt::CaseInsensitive) == 0)
            return named.key;
    const QByteArray latin = name.toLatin1();
    const xkb_keysym_t sym = xkb_keysym_from_name(latin.constData(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym == XKB_KEY_NoSymbol)
        return 0;
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35)
        return Qt::Key_F1 + int(sym - XKB_KEY_F1);
    const char32_t character = xkb_keysym_to_utf32(sym);
    if (character < 0x20)
        return 0;
    return int(QChar::toUpper(character));
}

struct ModifierName {
    Qt::KeyboardModifier modifier;
    const char* portal;
    const char* gnome;
    const char* sway;
};
constexpr ModifierName modifierNames[] = {
    {Qt::ControlModifier, "CTRL", "<Control>", "Ctrl"},
    {Qt::AltModifier, "ALT", "<Alt>", "Alt"},
    {Qt::ShiftModifier, "SHIFT", "<Shift>", "Shift"},
    {Qt::MetaModifier, "LOGO", "<Super>", "Mod4"},
};

QKeyCombination normalized(QKeyCombination keys)
{
    return QKeyCombination(keys.keyboardModifiers() & usedModifiers, keys.key());
}

} // namespace

QKeyCombination defaultKeys()
{
    return QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_H);
}

QString nativeText(QKeyCombination keys)
{
    return QKeySequence(normalized(keys)).toString(QKeySequence::NativeText);
}

QStringList capTexts(QKeyCombination keys)
{
    keys = normalized(keys);
    const QString whole = nativeText(keys);
    const QString keyText = QKeySequence(keys.key()).toString(QKeySequence::NativeText);
    // Each modifier's own text, found with the key so that Qt writes it as in the whole;
    // in the order the whole has them.
    QList<std::pair<qsizetype, QString>> caps;
    for (const ModifierName& m : modifierNames) {
        if (!(keys.keyboardModifiers() & m.modifier))
            continue;
        QString text = QKeySequence(QKeyCombination(m.modifier, keys.key()))
                           .toString(QKeySequence::NativeText);
        text.chop(keyText.size());
        if (text.endsWith(QLatin1Char('+')))
            text.chop(1);
        caps.append({whole.indexOf(text), text});
    }
    std::stable_sort(caps.begin(), caps.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList texts;
    for (const auto& cap : std::as_const(caps))
        texts.append(cap.second);
    texts.append(keyText);
    return texts;
}

QString portableText(QKeyCombination keys)
{
    return QKeySequence(normalized(keys)).toString(QKeySequence::PortableText);
}

std::optional<QKeyCombination> fromPortableText(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.count() != 1 || isModifierKey(sequence[0].key()))
        return std::nullopt;
    return normalized(sequence[0]);
}

QString keysymName(QKeyCombination keys)
{
    return keysymNameOfKey(keys.key());
}

QString usPosition(QKeyCombination keys)
{
    static const char* const rows[][2] = {
        {"1234567890", "AE"}, {"QWERTYUIOP", "AD"}, {"ASDFGHJKL", "AC"}, {"ZXCVBNM", "AB"}};
    const int key = keys.key();
    for (const auto& row : rows) {
        const char* found = key < 0x80 ? std::strchr(row[0], key) : nullptr;
        if (found && key != 0)
            return QStringLiteral("%1%2")
                .arg(QLatin1String(row[1]))
                .arg(found - row[0] + 1, 2, 10, QLatin1Char('0'));
    }
    return {};
}

QString portalTrigger(QKeyCombination keys)
{
    QStringList parts;
    for (const ModifierName& m : modifierNames)
        if (keys.keyboardModifiers() & m.modifier)
            parts.append(QLatin1String(m.portal));
    parts.append(keysymName(keys));
    return parts.join(QLatin1Char('+'));
}

QString gnomeAccelerator(QKeyCombination keys)
{
    QString text;
    for (const ModifierName& m : modifierNames)
        if (keys.keyboardModifiers() & m.modifier)
            text += QLatin1String(m.gnome);
    return text + keysymName(keys);
}

std::optional<QKeyCombination> fromGnomeAccelerator(const QString& accelerator)
{
    static const QRegularExpression pattern(QStringLiteral("^((?:<[A-Za-z0-9]+>)*)(\\S+)$"));
    const auto match = pattern.match(accelerator.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    static const QRegularExpression modifier(QStringLiteral("<([A-Za-z0-9]+)>"));
    for (auto it = modifier.globalMatch(match.captured(1)); it.hasNext();) {
        const QString name = it.next().captured(1).toLower();
        if (name == QLatin1String("control") || name == QLatin1String("ctrl") ||
            name == QLatin1String("primary") || name == QLatin1String("ctl"))
            modifiers |= Qt::ControlModifier;
        else if (name == QLatin1String("alt") || name == QLatin1String("mod1"))
            modifiers |= Qt::AltModifier;
        else if (name == QLatin1String("shift") || name == QLatin1String("shft"))
            modifiers |= Qt::ShiftModifier;
        else if (name == QLatin1String("super") || name == QLatin1String("mod4"))
            modifiers |= Qt::MetaModifier;
        else
            return std::nullopt; // Hyper, Meta and the like: never one of ours
    }
    const int key = keyOfKeysymName(match.captured(2));
    if (isModifierKey(key))
        return std::nullopt;
    return QKeyCombination(modifiers, Qt::Key(key));
}

QString swayBinding(QKeyCombination keys)
{
    QStringList parts;
    for (const ModifierName& m : modifierNames)
        if (keys.keyboardModifiers() & m.modifier)
            parts.append(QLatin1String(m.sway));
    parts.append(keysymName(keys));
    return parts.join(QLatin1Char('+'));
}

std::optional<QKeyCombination> fromDescription(const QString& description)
{
    for (const auto format : {QKeySequence::NativeText, QKeySequence::PortableText}) {
        const QKeySequence sequence = QKeySequence::fromString(description, format);
        if (sequence.count() == 1 && !isModifierKey(sequence[0].key()))
            return normalized(sequence[0]);
    }
    // The portal's notation: upper-case modifiers, the key by its keysym name.
    QStringList parts = description.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const int key = keyOfKeysymName(parts.takeLast().trimmed());
    if (isModifierKey(key))
        return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    for (const QString& part : std::as_const(parts)) {
        const auto found = std::find_if(
            std::begin(modifierNames), std::end(modifierNames), [&](const ModifierName& m) {
                return part.trimmed().compare(QLatin1String(m.portal), Qt::CaseInsensitive) == 0;
            });
        if (found == std::end(modifierNames))
            return std::nullopt;
        modifiers |= found->modifier;
    }
    return QKeyCombination(modifiers, Qt::Key(key));
}

uint64_t flagsOf(Qt::KeyboardModifiers modifiers)
{
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= keys::FlagShift;
    if (modifiers & Qt::ControlModifier)
        flags |= keys::FlagControl;
    if (modifiers & Qt::AltModifier)
        flags |= keys::FlagOption;
    if (modifiers & Qt::MetaModifier)
        flags |= keys::FlagCommand;
    return flags;
}

bool matches(const KeyEvent& event, QKeyCombination keys)
{
    constexpr uint64_t mask =
        keys::FlagShift | keys::FlagControl | keys::FlagOption | keys::FlagCommand;
    return event.key == keys.key() && (event.flags & mask) == flagsOf(keys.keyboardModifiers());
}

bool sameKeys(QKeyCombination a, QKeyCombination b)
{
    return (a.keyboardModifiers() & usedModifiers) == (b.keyboardModifiers() & usedModifiers) &&
           QChar::toUpper(char32_t(a.key())) == QChar::toUpper(char32_t(b.key()));
}

} // namespace platform::shortcut
