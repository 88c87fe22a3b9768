// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "popup/PopupViewModel.h"
#include "windows/QuickWindowController.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

#include <QWindow>

// The floating 360 × 500 popup that shows one rewrite: frameless, above normal windows,
// moved by its background, not resizable, centred each time it is shown on the screen of the
// program it came from (and never larger than that screen's free area). Closing it only
// hides it; it lives until the next popup replaces its controller. Its model lives with the
// controller, so the view can be released while the popup is hidden.
class PopupWindowController : public QObject, public ReleasableView {
    Q_OBJECT
public:
    static constexpr int width = 360;
    static constexpr int height = 500;

    // wiring: handed to the popup's model.
    explicit PopupWindowController(const QString& selectedText, PopupViewModel::Wiring wiring = {},
                                   QObject* parent = nullptr);
    ~PopupWindowController() override;

    // Centres the popup on the screen that shows most of programFrame (the window the text
    // came from, in device pixels; see WindowPlacement.h), or on the pointer's screen without
    // one; shows it and asks for the focus.
    void showWindow(const std::optional<QRect>& programFrame = std::nullopt);
    // Shows it again where it was (centred on the same screen, if its view was released
    // meanwhile), with the rewrite it holds: after a Replace that wrote nothing, to say why.
    void reopen();
    void close();

    // The popup's window; null once its view was released.
    QWindow* window() const { return m_window.get(); }
    PopupViewModel* model() const { return m_model; }

    QWindow* viewWindow() const override { return m_window.get(); }
    void releaseView() override { m_window.reset(); }

private:
    void build();
    void centre();
    void present();

    PopupViewModel* m_model; // a child of this controller
    std::unique_ptr<QWindow> m_window;
    std::optional<QRect> m_programFrame; // the window the text came from, when known
};
