// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The X clipboard as other programs see it: owned by the test or by a helper process, and
// read back as another client would.

#include "support/Processes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {
class Pasteboard;
}

namespace testsupport {

// Makes the test process the owner of CLIPBOARD, serving every format at once
// (MIME type -> bytes; "text/plain" is also served as UTF8_STRING, STRING...).
// Other clients can read it only while the test's event loop runs, which every
// wait in this file does.
bool setClipboard(const QMap<QString, QByteArray>& formats);
bool setClipboardText(const QString& text);
// Another process (xclip) owning CLIPBOARD with one target; it serves until
// some other client takes the selection, then exits.
std::unique_ptr<ChildProcess> serveClipboard(const QByteArray& data,
                                             const QString& target = QStringLiteral("UTF8_STRING"));
// What the current owner offers and serves, asked as another client would (xclip).
QStringList clipboardTargets(int timeoutMs = 5000);
std::optional<QByteArray> clipboardBytes(const QString& mimeOrTarget, int timeoutMs = 5000);
std::optional<QByteArray> primaryBytes(const QString& target = QStringLiteral("UTF8_STRING"),
                                       int timeoutMs = 5000);

// A PNG of side x side pixels: plain magenta, or random noise (which does not compress).
QByteArray pngBytes(int side, bool noise);
// What a test puts on the clipboard for Quorvel to leave as it found it: an image and a text.
bool fillClipboardToKeep();
// Fails the running test where the clipboard no longer serves them both.
void expectClipboardKept();
// Blocks the main thread as the copy road does: polls the counter and the text without
// returning to the event loop, until a non-empty text shows up or the deadline passes.
QString pollCopiedText(platform::Pasteboard& pasteboard, qint64 before, int timeoutMs);

} // namespace testsupport
