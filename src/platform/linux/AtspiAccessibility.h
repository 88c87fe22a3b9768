// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"

namespace platform {

class AtspiAccessibility final : public Accessibility {
public:
    bool isProcessTrusted(bool) override { return false; }
    int focusedElement(qint64, ElementPtr*) override { return ax::ApiDisabled; }
    int selectedText(const ElementPtr&, QString*) override { return ax::ApiDisabled; }
    int setSelectedText(const ElementPtr&, const QString&) override { return ax::ApiDisabled; }
};

} // namespace platform
