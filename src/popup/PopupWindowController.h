// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "popup/PopupViewModel.h"

#include <QObject>
#include <QString>
#include <memory>

class QQuickView;

// The floating 360 × 500 popup that shows one rewrite: frameless, above normal windows,
// moved by its background, not resizable, centred each time it is shown. Closing it only
// hides it; it lives until the next popup replaces its controller.
class PopupWindowController : public QObject {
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
    void close();

    QQuickView* window() const { return m_window.get(); }
    PopupViewModel* model() const { return m_model; }

private:
    std::unique_ptr<QQuickView> m_window;
    PopupViewModel* m_model; // owned by the window's view
};
