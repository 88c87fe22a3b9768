// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Accessibility.h"

#include "platform/Workspace.h"

namespace platform {

FocusedElement focusedElementOf(Accessibility& accessibility, const RunningApplication& app)
{
    FocusedElement focus;
    focus.code = accessibility.focusedElement(app.pid, &focus.element);
    if (focus.code != ax::Success)
        focus.element.reset();
    if (focus.element)
        focus.kind = accessibility.kindOf(focus.element);
    focus.isTerminal =
        focus.kind == ElementKind::Terminal || (focus.kind == ElementKind::Other && app.isTerminal);
    return focus;
}

} // namespace platform
