// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"

#include <memory>

namespace platform {

// Other applications' text through AT-SPI 2. "Trusted" means the accessibility bus is
// enabled (org.a11y.Status IsEnabled): toolkits such as Qt only export their widgets then.
// Every call into another application is bounded by a call timeout, so a hung program costs
// Quorvel under a second. Lives on the main thread.
class AtspiAccessibility final : public Accessibility {
public:
    static constexpr int CallTimeoutMs = 800;
    static constexpr int StatusTimeoutMs = 1000;

    AtspiAccessibility();
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    bool isProcessTrusted(bool prompt) override;
    int focusedElement(qint64 pid, ElementPtr* out) override;
    // Password fields answer Unsupported: their text is not Quorvel's to read.
    int selectedText(const ElementPtr& element, QString* out) override;
    int setSelectedText(const ElementPtr& element, const QString& text) override;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace platform
