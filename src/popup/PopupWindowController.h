// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// The floating popup that shows one rewrite.
class PopupWindowController : public QObject {
    Q_OBJECT
public:
    explicit PopupWindowController(const QString& selectedText, QObject* parent = nullptr)
        : QObject(parent), m_selectedText(selectedText)
    {
    }
    QString selectedText() const { return m_selectedText; }

private:
    QString m_selectedText;
};
