// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "popup/PopupViewModel.h"

#include <QList>
#include <QString>

namespace testsupport {

// The rewrite client as the popup model sees it: every request it was given, with its
// callbacks, so a test plays the reply. Installed for the lifetime of the object.
struct ScriptedRewriteClient {
    struct Request {
        QString text, tone;
        PopupViewModel::Callbacks cb;
    };
    QList<Request> requests;

    ScriptedRewriteClient()
    {
        PopupViewModel::setRewriteClient(
            [this](const QString& text, const QString& tone, PopupViewModel::Callbacks cb) {
                requests.append({text, tone, std::move(cb)});
            });
    }
    ~ScriptedRewriteClient() { PopupViewModel::setRewriteClient({}); }
    ScriptedRewriteClient(const ScriptedRewriteClient&) = delete;
    ScriptedRewriteClient& operator=(const ScriptedRewriteClient&) = delete;

    Request& last() { return requests.last(); }
};

} // namespace testsupport
