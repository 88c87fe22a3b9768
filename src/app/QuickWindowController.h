// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QQmlEngine;
class QQuickView;
class QWindow;

// One titled window of Quorvel's hosting a QML view, kept for reuse: closing only hides it,
// and the next showWindow() brings back the same window with its view's state, where the
// user left it. Every such window draws with the same QML engine.
class QuickWindowController : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QSize size; // fixed: the view is laid out for it
        QUrl source;
        QVariantMap initialProperties;
        Qt::WindowFlags flags = Qt::Window;
    };

    // The engine every Quorvel window shares: building one (imports, types, caches) costs more
    // than the rest of opening a window, so only the first window pays for it.
    static QQmlEngine* sharedEngine();

    explicit QuickWindowController(const Options& options, QObject* parent = nullptr);
    ~QuickWindowController() override;

    QQuickView* window() const { return m_window.get(); }
    // Whether the view loaded; the errors went to the log otherwise.
    bool isReady() const;

    // Places the window in the middle of the screen under the pointer.
    void center();
    // Shows the window where it is, raises it and asks for the keyboard focus.
    void showWindow();
    void close();

Q_SIGNALS:
    // The window is about to close: by close(), the window manager's close button or a key.
    void windowWillClose(QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QQuickView> m_window;
};
