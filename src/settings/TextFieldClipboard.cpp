// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/TextFieldClipboard.h"

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>

namespace textfield {

void detachFromClipboard(QObject* field)
{
    if (field && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::disconnect(QGuiApplication::clipboard(), nullptr, field, nullptr);
}

void paste(platform::Pasteboard& pasteboard, QObject* field, std::function<void()> pasted)
{
    if (!field)
        return;
    pasteboard.readText([target = QPointer<QObject>(field),
                         pasted = std::move(pasted)](const platform::PasteboardText& read) {
        if (!target || !read.text)
            return;
        const int start = target->property("selectionStart").toInt();
        const int end = target->property("selectionEnd").toInt();
        if (end > start)
            QMetaObject::invokeMethod(target, "remove", Q_ARG(int, start), Q_ARG(int, end));
        QMetaObject::invokeMethod(target, "insert",
                                  Q_ARG(int, target->property("cursorPosition").toInt()),
                                  Q_ARG(QString, *read.text));
        if (pasted)
            pasted();
    });
}

} // namespace textfield
