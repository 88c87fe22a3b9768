// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

struct AlertRequest {
    enum class Style { Informational, Warning, Critical };
    QString messageText;     // the headline
    QString informativeText; // the paragraph below it
    Style style = Style::Informational;
    QStringList buttons;   // in order; the first is the default (Return)
    int cancelButton = -1; // the button that Escape and the window's close button choose
};

// The modal alert: the only dialog Quorvel shows.
class Alert {
public:
    virtual ~Alert() = default;
    // Shows the alert, blocks in a nested event loop until the user answers, and returns the
    // index of the chosen button in request.buttons (-1 when none was chosen). Main thread.
    virtual int runModal(const AlertRequest& request) = 0;
};

} // namespace platform
