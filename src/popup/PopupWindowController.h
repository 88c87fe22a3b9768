// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "popup/PopupViewModel.h"
#include "windows/QuickWindowController.h"

#include <QObject>
#include <QString>
#include <memory>

#include <QWindow>

// The floating 360 × 500 popup that shows one rewrite: frameless, above normal windows,
// moved by its background, not resizable, centred each time it opens. Closing it only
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

    // Centres the popup on the screen under the pointer, shows it and asks for the focus.
    void showWindow();
    // Shows it again where it was (centred, if its view was released meanwhile), with the
    // rewrite it holds: after a Replace that wrote nothing, to say why.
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
};
