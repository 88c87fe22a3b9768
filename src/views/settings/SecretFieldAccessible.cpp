// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/settings/SecretFieldAccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace settings {

namespace {

class SecretFieldAccessible final : public QAccessibleObject,
                                    public QAccessibleTextInterface,
                                    public QAccessibleActionInterface {
public:
    explicit SecretFieldAccessible(QQuickItem* item) : QAccessibleObject(item), m_item(item) {}

    bool isValid() const override { return !m_item.isNull(); }
    QWindow* window() const override { return m_item ? m_item->window() : nullptr; }

    QAccessibleInterface* parent() const override
    {
        if (!m_item)
            return nullptr;
        for (QQuickItem* p = m_item->parentItem(); p; p = p->parentItem())
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p))
                return iface;
        return QAccessible::queryAccessibleInterface(m_item->window());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override { return QAccessible::EditableText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_item)
            return s;
        s.editable = true;
        s.passwordEdit = true;
        s.focusable = true;
        s.focused = m_item->hasActiveFocus();
        s.invisible = !m_item->isVisible();
        s.disabled = !m_item->isEnabled();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!m_item)
            return {};
        switch (t) {
        case QAccessible::Name:
            // The field's own name: Qt Quick clears the attached name of a password field
            // once assistive tools are active.
            return m_item->property("secretName").toString();
        case QAccessible::Description:
            return attached("description");
        case QAccessible::Value:
            return masked();
        default:
            return {};
        }
    }
    QRect rect() const override
    {
        if (!m_item || !m_item->window())
            return {};
        const QRectF scene = m_item->mapRectToScene(m_item->boundingRect());
        return QRect(m_item->window()->mapToGlobal(scene.topLeft().toPoint()),
                     scene.size().toSize());
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Text: the bullets the user sees, and where the cursor and selection are in them.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index != 0 || !m_item)
            return;
        *start = m_item->property("selectionStart").toInt();
        *end = m_item->property("selectionEnd").toInt();
    }
    int selectionCount() const override
    {
        int start = 0, end = 0;
        selection(0, &start, &end);
        return end > start ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        if (m_item)
            QMetaObject::invokeMethod(m_item, "deselect");
    }
    void setSelection(int, int start, int end) override
    {
        if (m_item)
            QMetaObject::invokeMethod(m_item, "select", Q_ARG(int, start), Q_ARG(int, end));
    }
    int cursorPosition() const override
    {
        return m_item ? m_item->property("cursorPosition").toInt() : 0;
    }
    void setCursorPosition(int position) override
    {
        if (m_item)
            m_item->setProperty("cursorPosition", position);
    }
    QString text(int start, int end) const override { return masked().mid(start, end - start); }
    int characterCount() const override { return int(masked().size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // Actions: taking the focus, so the user can type a new token.
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString& name) override
    {
        if (m_item && name == setFocusAction())
            m_item->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // A property of the item's Accessible attached object (the QML side's name and
    // description): attached objects are children of the item they are attached to.
    QString attached(const char* property) const
    {
        for (QObject* child : m_item->children())
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                return child->property(property).toString();
        return {};
    }

    // What the field shows: one mask character per character of the secret.
    QString masked() const
    {
        return m_item ? m_item->property("displayText").toString() : QString();
    }

    QPointer<QQuickItem> m_item;
};

bool isSecretField(QObject* object)
{
    return object && object->isQuickItemType() && object->property("secret").toBool();
}

QAccessibleInterface* secretFieldFactory(const QString&, QObject* object)
{
    if (!isSecretField(object))
        return nullptr;
    return new SecretFieldAccessible(static_cast<QQuickItem*>(object));
}

QAccessible::UpdateHandler g_previousHandler = nullptr;

// Hands an event on to whatever would have had it without this handler: the handler before,
// or the platform's accessibility bridge.
void forward(QAccessibleEvent* event)
{
    if (g_previousHandler) {
        g_previousHandler(event);
        return;
    }
    void (*self)(QAccessibleEvent*) = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

QString bullets(const QString& text)
{
    return QString(text.size(), QChar(u'•'));
}

// Qt Quick announces every edit of a text field with the text inserted and removed, a
// password field's included. For a secret field the announcements go out with the mask
// characters in place of the text: assistive tools still learn that, where and how much
// the text changed.
void secretAwareUpdate(QAccessibleEvent* event)
{
    if (!isSecretField(event->object())) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(e->object(), e->changePosition(),
                                          bullets(e->textInserted()));
        forward(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(e->object(), e->changePosition(),
                                          bullets(e->textRemoved()));
        forward(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(e->object(), e->changePosition(),
                                          bullets(e->textRemoved()), bullets(e->textInserted()));
        forward(&masked);
        return;
    }
    case QAccessible::ValueChanged:
        return; // would carry the text as the value
    default:
        forward(event);
        return;
    }
}

} // namespace

void installSecretFieldAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&secretFieldFactory);
        g_previousHandler = QAccessible::installUpdateHandler(&secretAwareUpdate);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace settings
