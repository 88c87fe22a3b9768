// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/ViewLibrary.h"

#include <QObject>
#include <QPoint>
#include <memory>
#include <optional>

#include <QWindow>

// A window of Quorvel's whose view can be dropped while it is hidden and is built again when
// it is next shown. Once every such window has stayed hidden for releaseDelay(), all their
// views are dropped together with the engine they share, and the freed heap goes back to the
// system: a window opened once does not cost its memory for the rest of the day.
class ReleasableView {
public:
    // 30 s; QUORVEL_VIEW_RELEASE_DELAY_MS sets another (tests use a short one).
    static int releaseDelayMs();
    // Drops every view now if none is visible; what the delay ends in. True if it did.
    static bool releaseHiddenViews();

    virtual QWindow* viewWindow() const = 0;
    // Drops the view; only called while its window is hidden.
    virtual void releaseView() = 0;

protected:
    ReleasableView();
    virtual ~ReleasableView();
    ReleasableView(const ReleasableView&) = delete;
    ReleasableView& operator=(const ReleasableView&) = delete;
    // Watches the window: its hiding (re)starts the release delay.
    static void watch(QWindow& window);
};

// One titled window of Quorvel's hosting a QML view, kept for reuse: closing only hides it,
// and the next showWindow() brings back the same window where the user left it. Every such
// window draws with the same QML engine, in the views library (ViewLibrary).
class QuickWindowController : public QObject, public ReleasableView {
    Q_OBJECT
public:
    using Options = ViewLibrary::ViewOptions;

    // The views library, opened on the first call; null if it cannot be opened (logged).
    static ViewLibrary* views();

    explicit QuickWindowController(const Options& options, QObject* parent = nullptr);
    ~QuickWindowController() override;

    // The window; null once its view was released and until showWindow() builds it again.
    QWindow* window() const { return m_window.get(); }
    // Whether the view loaded; the errors went to the log otherwise.
    bool isReady() const;

    // Places the window in the middle of the screen under the pointer, inside its free area.
    void center();
    // Shows the window where it is (centred again if that is on no screen now), raises it and
    // asks for the keyboard focus.
    void showWindow();
    void close();

    QWindow* viewWindow() const override { return m_window.get(); }
    void releaseView() override;

Q_SIGNALS:
    // The window is about to close: by close(), the window manager's close button or a key.
    void windowWillClose(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();

    const Options m_options;
    std::unique_ptr<QWindow> m_window;
    std::optional<QPoint> m_position; // where a released window was
};
