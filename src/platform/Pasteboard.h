// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

// Everything a clipboard held, format by format, so it can be put back byte for byte.
struct PasteboardSnapshot {
    QList<std::pair<QString, QByteArray>> formats; // MIME type -> bytes, in the owner's order
    bool complete = true;                          // false when a budget cut the copy short
    bool isEmpty() const { return formats.isEmpty(); }
};

// What a read of the clipboard's text found.
struct PasteboardText {
    std::optional<QString> text;
    bool timedOut = false; // the clipboard's owner did not answer in time
};

// The general (CLIPBOARD) selection.
class Pasteboard {
public:
    using TextCallback = std::function<void(const PasteboardText&)>;

    virtual ~Pasteboard() = default;
    // Plain text, if the clipboard holds any and its owner answers within timeoutMs.
    virtual std::optional<QString> text(int timeoutMs = 1000) = 0;
    // The same without holding up the main thread while the owner answers: done runs on the
    // main thread, later or (when no other program needs asking) before this returns. A
    // backend that cannot read without waiting answers through text().
    virtual void readText(TextCallback done, int timeoutMs = 1000)
    {
        done({text(timeoutMs), false});
    }
    virtual void clear() = 0;
    // transient: Quorvel puts it there only for a moment; clipboard managers are asked to
    // keep it out of their history.
    virtual void setText(const QString& text, bool transient = false) = 0;
    // Grows on every change of the contents, Quorvel's own and other programs' alike.
    // Callable while the main thread blocks.
    virtual qint64 changeCount() = 0;
    // The processes that took the clipboard since changeCount() read `count`, oldest first:
    // 0 for an owner whose process cannot be told, or for nobody (the clipboard was cleared).
    // Tells a program's own copy from a clipboard manager filling in for it.
    virtual QList<qint64> ownersSince(qint64 count) = 0;
    // Every format the clipboard holds now, within the backend's time and size budget.
    virtual PasteboardSnapshot snapshot() = 0;
    virtual void restore(const PasteboardSnapshot& snapshot) = 0;
    // The PRIMARY selection's text (what is highlighted on X11), and the process that owns it
    // (0: nobody, or not known). Text highlighted long ago in another program stays there.
    virtual std::optional<QString> primaryText(int timeoutMs = 1000) = 0;
    virtual qint64 primaryOwnerPid() = 0;
};

} // namespace platform
