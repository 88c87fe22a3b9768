// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ui/ControlAccessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {

// The item's Accessible attached object, which holds what its QML set as Accessible.*:
// attached objects are children of the item they are attached to.
QObject* attachedTo(const QQuickItem* item)
{
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

bool isAccessible(const QQuickItem* item)
{
    const QObject* attached = attachedTo(item);
    return attached && !attached->property("ignored").toBool();
}

bool hasAccessibleDescendant(const QQuickItem* item)
{
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), [](const QQuickItem* child) {
        return isAccessible(child) || hasAccessibleDescendant(child);
    });
}

// Whether the item's QML has been set up: QQuickItem keeps that to itself and its kind.
struct Completion : QQuickItem {
    static bool of(const QQuickItem* item) { return (item->*(&Completion::isComponentComplete))(); }
};

enum class Kind { Other, Button, Label };

Kind kindOf(QObject* object)
{
    if (!object || !object->isQuickItemType())
        return Kind::Other;
    auto* item = static_cast<QQuickItem*>(object);
    const QObject* attached = attachedTo(item);
    if (!attached || attached->property("ignored").toBool())
        return Kind::Other;
    const int role = attached->property("role").toInt();
    if (role == QAccessible::Button)
        return Kind::Button;
    // A label that holds other accessible items stays Qt's, which lists them as its children.
    if ((role == QAccessible::StaticText || item->inherits("QQuickText")) &&
        !hasAccessibleDescendant(item))
        return Kind::Label;
    return Kind::Other;
}

// A button or a label, a leaf of the accessibility tree.
class ControlAccessible final : public QAccessibleObject,
                                public QAccessibleActionInterface,
                                public QAccessibleTextInterface {
public:
    ControlAccessible(QQuickItem* item, Kind kind)
        : QAccessibleObject(item), m_item(item), m_kind(kind)
    {
        // Bus clients keep the states they were told: they hear when the item (or an
        // ancestor) is enabled or disabled.
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    bool isValid() const override { return !m_item.isNull(); }
    QWindow* window() const override { return m_item ? m_item->window() : nullptr; }

    // The nearest accessible ancestor, or the window.
    QAccessibleInterface* parent() const override
    {
        if (!m_item)
            return nullptr;
        QQuickWindow* window = m_item->window();
        const QQuickItem* content = window ? window->contentItem() : nullptr;
        for (QQuickItem* p = m_item->parentItem(); p && p != content; p = p->parentItem())
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p))
                return iface;
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override
    {
        return m_kind == Kind::Button ? QAccessible::Button : QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_item)
            return s;
        if (const QObject* attached = attachedTo(m_item)) {
            auto is = [attached](const char* name) { return attached->property(name).toBool(); };
            s.checkable = is("checkable");
            s.checked = is("checked");
            s.checkStateMixed = is("checkStateMixed");
            s.pressed = is("pressed");
            s.defaultButton = is("defaultButton");
            s.selectable = is("selectable");
            s.selected = is("selected");
            s.focusable = is("focusable");
            s.focused = is("focused");
            s.readOnly = is("readOnly");
            s.multiLine = is("multiLine");
        }
        const QQuickWindow* window = m_item->window();
        s.invisible = !window || !window->isVisible() || !m_item->isVisible() ||
                      qFuzzyIsNull(m_item->opacity());
        s.focusable = s.focusable || m_item->activeFocusOnTab();
        s.focused = s.focused || m_item->hasActiveFocus();
        s.disabled = !m_item->isEnabled();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return name();
        case QAccessible::Description:
            return attachedText("description");
        case QAccessible::Value:
            return m_kind == Kind::Label ? name() : QString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!m_item || !m_item->window() || !m_item->isVisible() || qFuzzyIsNull(m_item->opacity()))
            return {};
        QSizeF size = m_item->size();
        if (size.isEmpty())
            size = QSizeF(m_item->implicitWidth(), m_item->implicitHeight());
        const QPointF scene = m_item->mapToScene(QPointF(0, 0));
        return QRect(m_item->window()->mapToGlobal(scene.toPoint()), size.toSize());
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TextInterface && m_kind == Kind::Label)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Actions: a button's press goes to its QML (Accessible.onPressAction), as with Qt's own.
    QStringList actionNames() const override
    {
        QStringList names;
        if (m_kind == Kind::Button)
            names.append(pressAction());
        if (state().focusable)
            names.append(setFocusAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (!m_item)
            return;
        if (name == setFocusAction()) {
            m_item->forceActiveFocus(Qt::OtherFocusReason);
        } else if (name == pressAction() && m_kind == Kind::Button) {
            if (QObject* attached = attachedTo(m_item))
                QMetaObject::invokeMethod(attached, "pressAction");
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Text: a label's text, read only.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return name().mid(start, end - start); }
    int characterCount() const override { return int(name().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString attachedText(const char* property) const
    {
        const QObject* attached = m_item ? attachedTo(m_item) : nullptr;
        return attached ? attached->property(property).toString() : QString();
    }

    // The attached name, or what a text item shows when it was given none.
    QString name() const
    {
        const QString named = attachedText("name");
        if (named.isEmpty() && m_item && m_item->inherits("QQuickText"))
            return m_item->property("text").toString();
        return named;
    }

    QPointer<QQuickItem> m_item;
    const Kind m_kind;
};

// An item asked for before its QML was complete got Qt's view, made before its role was set.
// Once complete, if it is a button or a label, that view goes (its bus clients told) and this
// one comes in its place. An item still incomplete (made in steps, as an asynchronous Loader
// does) is looked at again a little later, for a few seconds at most.
void reconsider(QQuickItem* item, int triesLeft = 100)
{
    if (!Completion::of(item)) {
        if (triesLeft > 0)
            QTimer::singleShot(30, item, [item, triesLeft] { reconsider(item, triesLeft - 1); });
        return;
    }
    if (kindOf(item) == Kind::Other)
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    if (!iface || dynamic_cast<ControlAccessible*>(iface))
        return;
    QAccessibleEvent gone(iface, QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&gone);
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    QAccessibleEvent created(item, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
}

QAccessibleInterface* controlFactory(const QString&, QObject* object)
{
    if (!object || !object->isQuickItemType())
        return nullptr;
    auto* item = static_cast<QQuickItem*>(object);
    if (!Completion::of(item)) {
        // Qt Quick announces an accessible item as its QML sets it up, before the role is
        // known: Qt's view serves until the item is complete.
        QMetaObject::invokeMethod(
            item, [item] { reconsider(item); }, Qt::QueuedConnection);
        return nullptr;
    }
    const Kind kind = kindOf(item);
    if (kind == Kind::Other)
        return nullptr;
    return new ControlAccessible(item, kind);
}

} // namespace

void installControlAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&controlFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace ui
