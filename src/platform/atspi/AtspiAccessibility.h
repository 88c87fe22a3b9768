// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"

#include <memory>

namespace platform {

// Other applications' text through AT-SPI 2. "Trusted" means the accessibility bus is
// enabled (org.a11y.Status IsEnabled): toolkits such as Qt only export their widgets then.
// Every call into another application is bounded by a call timeout, and every operation by a
// budget for all its calls, so a slow or hung program costs Quorvel under a second per
// operation. Lives on the main thread.
class AtspiAccessibility final : public Accessibility {
public:
    static constexpr int CallTimeoutMs = 800;
    static constexpr int StatusTimeoutMs = 1000;
    // focusedElement() and selectedText() together stay within the copy road's one second.
    static constexpr int FocusBudgetMs = 600;
    static constexpr int ReadBudgetMs = 400;
    static constexpr int WriteBudgetMs = 800;
    // How long a written element is watched for the new text: some programs apply a write a
    // moment after answering it.
    static constexpr int ReadBackMs = 500;
    // ... and after a write that did not answer in time, which the program may still be busy
    // with: the read-back waits behind it.
    static constexpr int ReadBackAfterTimeoutMs = 1000;

    AtspiAccessibility();
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    bool isProcessTrusted(bool prompt) override;
    int focusedElement(qint64 pid, ElementPtr* out) override;
    // Password fields answer Unsupported: their text is not Quorvel's to read.
    int selectedText(const ElementPtr& element, QString* out, TextRange* range = nullptr) override;
    int text(const ElementPtr& element, const TextRange& range, QString* out) override;
    // Qt 6.4's Quick fields answer SetSelection with true and change nothing.
    int setSelection(const ElementPtr& element, const TextRange& range) override;
    int setSelectedText(const ElementPtr& element, const QString& text) override;
    // Terminal: the terminal role. EditableText: a text that says it is editable and is not a
    // terminal's screen (some of which offer EditableText and hand the text to their shell).
    ElementKind kindOf(const ElementPtr& element) override;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace platform
