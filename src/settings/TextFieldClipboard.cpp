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

namespace {

// The text a copy may take: the selection, unless the field masks its text.
QString copyable(const QObject* field)
{
    // TextInput.Normal is 0; an editor has no echo mode at all.
    if (!field || field->property("echoMode").toInt() != 0)
        return {};
    return field->property("selectedText").toString();
}

} // namespace

void copy(platform::Pasteboard& pasteboard, QObject* field)
{
    const QString text = copyable(field);
    if (!text.isEmpty())
        pasteboard.setText(text);
}

void cut(platform::Pasteboard& pasteboard, QObject* field)
{
    const QString text = copyable(field);
    if (text.isEmpty() || field->property("readOnly").toBool())
        return;
    pasteboard.setText(text);
    QMetaObject::invokeMethod(field, "remove",
                              Q_ARG(int, field->property("selectionStart").toInt()),
                              Q_ARG(int, field->property("selectionEnd").toInt()));
}

} // namespace textfield
