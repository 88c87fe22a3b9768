// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading and replacing the selected text of an element over the Text and EditableText
// interfaces.

#include "platform/linux/AtspiBus.h"

namespace platform {

using namespace atspi;

int AtspiAccessibility::Private::selection(const ObjectRef& object, int* start, int* end)
{
    const QString path = object.path.path();
    const Reply count = call(object.service, path, TextInterface, QStringLiteral("GetNSelections"));
    if (!count.ok())
        return count.code;
    if (count.first().toInt() <= 0) {
        const Reply caret = property(object, TextInterface, QStringLiteral("CaretOffset"));
        if (!caret.ok())
            return caret.code;
        *start = *end = caret.first().toInt();
        return ax::Success;
    }
    const Reply range =
        call(object.service, path, TextInterface, QStringLiteral("GetSelection"), {0});
    if (!range.ok())
        return range.code;
    const int a = range.arguments.value(0).toInt();
    const int b = range.arguments.value(1).toInt();
    *start = std::min(a, b);
    *end = std::max(a, b);
    return ax::Success;
}

int AtspiAccessibility::selectedText(const ElementPtr& element, QString* out)
{
    if (!out)
        return ax::Failure;
    out->clear();
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    const ObjectRef& object = el->object;

    if (const int described = d->describe(*el); described != ax::Success)
        return described;
    if (*el->role == ATSPI_ROLE_PASSWORD_TEXT || !el->interfaces->contains(TextInterface))
        return ax::Unsupported;

    const Reply count = d->call(object.service, object.path.path(), TextInterface,
                                QStringLiteral("GetNSelections"));
    if (!count.ok())
        return count.code;
    if (count.first().toInt() <= 0)
        return ax::Success;
    const Reply range = d->call(object.service, object.path.path(), TextInterface,
                                QStringLiteral("GetSelection"), {0});
    if (!range.ok())
        return range.code;
    const int start = std::min(range.arguments.value(0).toInt(), range.arguments.value(1).toInt());
    const int end = std::max(range.arguments.value(0).toInt(), range.arguments.value(1).toInt());
    if (start == end)
        return ax::Success;
    const Reply text = d->call(object.service, object.path.path(), TextInterface,
                               QStringLiteral("GetText"), {start, end});
    if (!text.ok())
        return text.code;
    *out = text.first().toString();
    return ax::Success;
}

int AtspiAccessibility::setSelectedText(const ElementPtr& element, const QString& text)
{
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    const ObjectRef& object = el->object;
    const QString path = object.path.path();

    if (const int described = d->describe(*el); described != ax::Success)
        return described;
    if (!el->interfaces->contains(TextInterface) ||
        !el->interfaces->contains(EditableTextInterface))
        return ax::Unsupported;
    // A read-only view may offer EditableText and answer every call with success.
    quint64 bits = 0;
    const Reply state = d->states(object, &bits);
    if (!state.ok())
        return state.code;
    if (hasState(bits, ATSPI_STATE_DEFUNCT))
        return ax::InvalidElement;
    if (!hasState(bits, ATSPI_STATE_EDITABLE))
        return ax::Unsupported;

    int start = 0;
    int end = 0;
    const int code = d->selection(object, &start, &end);
    if (code != ax::Success)
        return code;
    if (end > start) {
        const Reply deleted = d->call(object.service, path, EditableTextInterface,
                                      QStringLiteral("DeleteText"), {start, end});
        if (!deleted.ok())
            return deleted.code;
        if (!deleted.first().toBool())
            return ax::Failure;
    }
    if (text.isEmpty())
        return ax::Success;

    // InsertText's length is in UTF-8 bytes for ATK-based toolkits (GTK, and most others);
    // Qt's bridge cuts the string to that many UTF-16 units. Offsets count characters in
    // GTK, UTF-16 units in Qt.
    const bool qt = el->app.toolkit == Toolkit::Qt;
    const int length = qt ? int(text.size()) : int(text.toUtf8().size());
    const int advance = qt ? int(text.size()) : int(text.toUcs4().size());
    const Reply inserted = d->call(object.service, path, EditableTextInterface,
                                   QStringLiteral("InsertText"), {start, text, length});
    if (!inserted.ok())
        return inserted.code;
    if (!inserted.first().toBool())
        return ax::Failure;
    // The caret after the new text, as a paste leaves it; a refusal here changes nothing
    // about the text that was written.
    d->call(object.service, path, TextInterface, QStringLiteral("SetCaretOffset"),
            {start + advance});
    return ax::Success;
}

} // namespace platform
