// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "popup/PopupViewModel.h"

#include <QLatin1Char>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// The rewrite client as the popup model sees it: every request it was given, with its
// callbacks, so a test plays the reply. client() is what a model is built with; it must
// not outlive this object.
struct ScriptedRewriteClient {
    struct Request {
        QString text, tone;
        PopupViewModel::Callbacks cb;
    };
    QList<Request> requests;

    ScriptedRewriteClient() = default;
    ScriptedRewriteClient(const ScriptedRewriteClient&) = delete;
    ScriptedRewriteClient& operator=(const ScriptedRewriteClient&) = delete;

    PopupViewModel::RewriteClient client()
    {
        return [this](const QString& text, const QString& tone, PopupViewModel::Callbacks cb) {
            requests.append({text, tone, std::move(cb)});
        };
    }
    // A model of text wired to this client and, for the rest, to the installed platform.
    PopupViewModel::Wiring wiring()
    {
        PopupViewModel::Wiring w;
        w.rewrite = client();
        return w;
    }

    Request& last() { return requests.last(); }

    // Plays the reply of the latest request: blank-separated steps "t:<token>", "done" and
    // "err:<message>", with "_" standing for a blank inside a token or message.
    void play(const QString& steps)
    {
        if (steps.isEmpty())
            return;
        PopupViewModel::Callbacks& cb = last().cb;
        for (QString step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            step.replace(QLatin1Char('_'), QLatin1Char(' '));
            if (step.startsWith(QLatin1String("t:")))
                cb.onToken(step.mid(2));
            else if (step == QLatin1String("done"))
                cb.onComplete();
            else if (step.startsWith(QLatin1String("err:")))
                cb.onError(step.mid(4));
        }
    }
};

} // namespace testsupport
