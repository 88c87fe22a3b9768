// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtAlert.h"

#include <QMessageBox>
#include <QPushButton>

namespace platform {

int QtAlert::runModal(const AlertRequest& request)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Quorvel"));
    box.setText(request.messageText);
    box.setInformativeText(request.informativeText);
    switch (request.style) {
    case AlertRequest::Style::Informational:
        box.setIcon(QMessageBox::Information);
        break;
    case AlertRequest::Style::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case AlertRequest::Style::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.setWindowModality(Qt::ApplicationModal);
    // One role for all: the desktop's button layout then keeps them in the order given
    // instead of sorting them by role.
    QList<QPushButton*> buttons;
    for (const QString& text : request.buttons) {
        QPushButton* button = box.addButton(text, QMessageBox::ActionRole);
        button->setAccessibleName(text);
        buttons.append(button);
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.first());
    if (request.cancelButton >= 0 && request.cancelButton < buttons.size())
        box.setEscapeButton(buttons.at(request.cancelButton));
    box.exec();
    return int(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}

} // namespace platform
