// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

#include <QWindow>

// What draws Quorvel's windows: Qt Quick, QML and the views, in a library of their own that
// the core opens the first time a window is needed. The core reaches it only through this
// interface, so a Quorvel that has never shown a window carries none of it.
class ViewLibrary {
public:
    struct ViewOptions {
        QString title;
        QSize size; // fixed: the view is laid out for it
        QUrl source;
        QVariantMap initialProperties;
        Qt::WindowFlags flags = Qt::Window;
    };

    virtual ~ViewLibrary() = default;

    // A window hosting the view at options.source, not yet shown; the caller owns it. A view
    // that failed to load leaves its errors in the log and isReady() false.
    virtual std::unique_ptr<QWindow> createView(const ViewOptions& options) = 0;
    virtual bool isReady(const QWindow& view) const = 0;
    // Drops the engine every view shares, with its caches. Only once no view is left; the
    // next createView() builds the engine again.
    virtual void release() = 0;
};

// The entry point the views library exports, by this unmangled name.
extern "C" {
using QuorvelViewLibraryEntry = ViewLibrary* (*)();
}
inline constexpr const char* viewLibraryEntryName = "quorvel_view_library";
