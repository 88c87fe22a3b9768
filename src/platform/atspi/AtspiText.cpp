// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading and replacing the selected text of an element over the Text and EditableText
// interfaces.

#include "platform/atspi/AtspiBus.h"

#include <QThread>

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

Reply AtspiAccessibility::Private::characterCount(const ObjectRef& object, int* count)
{
    Reply reply = property(object, TextInterface, QStringLiteral("CharacterCount"));
    *count = reply.ok() ? reply.first().toInt() : -1;
    return reply;
}

Reply AtspiAccessibility::Private::text(const ObjectRef& object, int start, int end, QString* out)
{
    Reply reply = call(object.service, object.path.path(), TextInterface, QStringLiteral("GetText"),
                       {start, end});
    *out = reply.ok() ? reply.first().toString() : QString();
    return reply;
}

int AtspiAccessibility::selectedText(const ElementPtr& element, QString* out, TextRange* range)
{
    if (!out)
        return ax::Failure;
    out->clear();
    if (range)
        *range = TextRange();
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    const Budget budget(*d, ReadBudgetMs);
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
    const Reply selected = d->call(object.service, object.path.path(), TextInterface,
                                   QStringLiteral("GetSelection"), {0});
    if (!selected.ok())
        return selected.code;
    const int start =
        std::min(selected.arguments.value(0).toInt(), selected.arguments.value(1).toInt());
    const int end =
        std::max(selected.arguments.value(0).toInt(), selected.arguments.value(1).toInt());
    if (start == end)
        return ax::Success;
    const Reply text = d->text(object, start, end, out);
    if (text.ok() && range)
        *range = TextRange{start, end};
    return text.code;
}

int AtspiAccessibility::text(const ElementPtr& element, const TextRange& range, QString* out)
{
    if (!out)
        return ax::Failure;
    out->clear();
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    if (range.start < 0 || (range.end != -1 && range.end < range.start))
        return ax::Failure;
    const Budget budget(*d, ReadBudgetMs);
    if (const int described = d->describe(*el); described != ax::Success)
        return described;
    if (*el->role == ATSPI_ROLE_PASSWORD_TEXT || !el->interfaces->contains(TextInterface))
        return ax::Unsupported;
    int end = range.end;
    if (end == -1) {
        if (const Reply counted = d->characterCount(el->object, &end); !counted.ok())
            return counted.code;
    }
    return d->text(el->object, range.start, std::max(end, range.start), out).code;
}

int AtspiAccessibility::setSelection(const ElementPtr& element, const TextRange& range)
{
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    if (range.start < 0 || range.end < range.start)
        return ax::Failure;
    const Budget budget(*d, WriteBudgetMs);
    const ObjectRef& object = el->object;
    const QString path = object.path.path();
    if (const int described = d->describe(*el); described != ax::Success)
        return described;
    if (!el->interfaces->contains(TextInterface))
        return ax::Unsupported;

    const Reply count =
        d->call(object.service, path, TextInterface, QStringLiteral("GetNSelections"));
    if (!count.ok())
        return count.code;
    // A field that kept a selection changes it; one that lost it (a caret only) gets a new one.
    // Qt answers SetSelection on a field without a selection with false, GTK 3 does the same
    // for AddSelection on one that has a selection.
    const bool has = count.first().toInt() > 0;
    Reply set = d->call(object.service, path, TextInterface,
                        has ? QStringLiteral("SetSelection") : QStringLiteral("AddSelection"),
                        has ? QList<QVariant>{0, range.start, range.end}
                            : QList<QVariant>{range.start, range.end});
    if (set.ok() && !set.first().toBool())
        set = d->call(object.service, path, TextInterface,
                      has ? QStringLiteral("AddSelection") : QStringLiteral("SetSelection"),
                      has ? QList<QVariant>{range.start, range.end}
                          : QList<QVariant>{0, range.start, range.end});
    if (!set.ok())
        return set.code;
    return set.first().toBool() ? ax::Success : ax::Failure;
}

ElementKind AtspiAccessibility::kindOf(const ElementPtr& element)
{
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ElementKind::Other;
    const Budget budget(*d, ReadBudgetMs);
    if (d->describe(*el) != ax::Success)
        return ElementKind::Other;
    if (*el->role == ATSPI_ROLE_TERMINAL)
        return ElementKind::Terminal;
    if (!el->interfaces->contains(TextInterface))
        return ElementKind::Other;
    quint64 bits = 0;
    const Reply state = d->states(el->object, &bits);
    return state.ok() && hasState(bits, ATSPI_STATE_EDITABLE) &&
                   !hasState(bits, ATSPI_STATE_DEFUNCT)
               ? ElementKind::EditableText
               : ElementKind::Other;
}

namespace {

// What a written element held before the write, to tell afterwards what the write did.
struct Before {
    int start = 0; // the selection, or the caret where there is none
    int end = 0;
    int count = 0; // characters in all
    QString selected;
};

// Whether the element takes writes: Text and EditableText, and a state that says it is
// editable (a read-only view may offer EditableText and answer every call with success).
int checkWritable(AtspiAccessibility::Private& d, AtspiElement& el)
{
    if (const int described = d.describe(el); described != ax::Success)
        return described;
    if (!el.interfaces->contains(TextInterface) || !el.interfaces->contains(EditableTextInterface))
        return ax::Unsupported;
    quint64 bits = 0;
    const Reply state = d.states(el.object, &bits);
    if (!state.ok())
        return state.code;
    if (hasState(bits, ATSPI_STATE_DEFUNCT))
        return ax::InvalidElement;
    if (!hasState(bits, ATSPI_STATE_EDITABLE))
        return ax::Unsupported;
    return ax::Success;
}

int readBefore(AtspiAccessibility::Private& d, const ObjectRef& object, Before* before)
{
    if (const int code = d.selection(object, &before->start, &before->end); code != ax::Success)
        return code;
    if (const Reply counted = d.characterCount(object, &before->count); !counted.ok())
        return counted.code;
    if (before->end > before->start) {
        if (const Reply read = d.text(object, before->start, before->end, &before->selected);
            !read.ok())
            return read.code;
    }
    return ax::Success;
}

// Deletes the selection and inserts the text in its place (length: as InsertText counts it).
// Nothing has changed until the delete answers; from then on only reading back tells.
// *timedOut: a call did not answer in time, and the program may still be busy with it.
int replaceSelection(AtspiAccessibility::Private& d, const ObjectRef& object, const Before& before,
                     const QString& text, int length, bool* timedOut)
{
    const QString path = object.path.path();
    if (before.end > before.start) {
        const Reply deleted = d.call(object.service, path, EditableTextInterface,
                                     QStringLiteral("DeleteText"), {before.start, before.end});
        if (deleted.code == ax::CannotComplete) {
            *timedOut = true;
            return ax::Success;
        }
        if (!deleted.ok())
            return deleted.code;
        if (!deleted.first().toBool())
            return ax::Failure;
    }
    if (!text.isEmpty()) {
        const Reply inserted = d.call(object.service, path, EditableTextInterface,
                                      QStringLiteral("InsertText"), {before.start, text, length});
        *timedOut = inserted.code == ax::CannotComplete;
    }
    return ax::Success;
}

// What the write did, read back while the element is watched for watchMs (advance: the new
// text's length in the element's offsets). A program handles one caller's calls in order, so
// an answer to a read sent after a write that timed out already tells what that write did.
int readBack(AtspiAccessibility::Private& d, const ObjectRef& object, const Before& before,
             const QString& text, int advance, int watchMs)
{
    const int wanted = before.count - (before.end - before.start) + advance;
    const QDeadlineTimer watch(watchMs);
    int outcome = ax::Unconfirmed;
    for (;;) {
        int now = -1;
        QString there;
        if (!d.characterCount(object, &now).ok())
            return ax::Unconfirmed;
        if (now == wanted && d.text(object, before.start, before.start + advance, &there).ok() &&
            there == text)
            return ax::Success;
        if (now == before.count &&
            (before.end == before.start ||
             (d.text(object, before.start, before.end, &there).ok() && there == before.selected)))
            outcome = ax::NotApplied;
        else if (now == before.count - (before.end - before.start))
            outcome = ax::PartlyApplied;
        else
            outcome = ax::Unconfirmed;
        if (watch.remainingTime() < 50)
            return outcome;
        QThread::msleep(50);
    }
}

} // namespace

int AtspiAccessibility::setSelectedText(const ElementPtr& element, const QString& text)
{
    auto* el = dynamic_cast<AtspiElement*>(element.get());
    if (!el || !d->openBus())
        return ax::InvalidElement;
    const ObjectRef& object = el->object;
    // InsertText's length is in UTF-8 bytes for ATK-based toolkits (GTK, and most others);
    // Qt's bridge cuts the string to that many UTF-16 units. Offsets count characters in
    // GTK, UTF-16 units in Qt.
    const bool qt = el->app.toolkit == Toolkit::Qt;
    const int length = qt ? int(text.size()) : int(text.toUtf8().size());
    const int advance = qt ? int(text.size()) : int(text.toUcs4().size());
    Before before;
    bool timedOut = false;
    {
        const Budget budget(*d, WriteBudgetMs);
        if (const int code = checkWritable(*d, *el); code != ax::Success)
            return code;
        if (const int code = readBefore(*d, object, &before); code != ax::Success)
            return code;
        if (const int code = replaceSelection(*d, object, before, text, length, &timedOut);
            code != ax::Success)
            return code;
    }
    // The read-back's budget holds for the caret too.
    const int watchMs = timedOut ? ReadBackAfterTimeoutMs : ReadBackMs;
    const Budget budget(*d, watchMs);
    const int outcome = readBack(*d, object, before, text, advance, watchMs);
    // The caret where a paste leaves it: after the new text, or where the selection was for
    // the paste that follows a partial write. A refusal changes nothing about the text.
    if (outcome == ax::Success || outcome == ax::PartlyApplied)
        d->call(object.service, object.path.path(), TextInterface, QStringLiteral("SetCaretOffset"),
                {outcome == ax::Success ? before.start + advance : before.start});
    return outcome;
}

} // namespace platform
