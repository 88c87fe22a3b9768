// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// A text field whose accessible writes do not do what they answer, as some browsers' fields
// do: the keyboard, the clipboard and the accessible reads all work as in any field.
//
//   unwritable_field --title T --text TEXT ignore
//       Delete and insert over the accessibility bus answer success and change nothing.
//   unwritable_field --title T --text TEXT slow-insert MS
//       Delete works; insert keeps the program busy for MS milliseconds, then inserts.
//   unwritable_field --title T --text TEXT forget-selection
//       Writes work; the field lets go of its selection whenever it loses the focus, its
//       window's included, leaving the caret where the selection ended.
//
// Prints "ready" once shown, "focused" when the field takes the focus, and on Return
// "text: <contents>" (backslash and newline escaped as \\ and \n).

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

enum class Mode { Ignore, SlowInsert, ForgetSelection };
Mode mode = Mode::Ignore;
int insertDelayMs = 0;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Field : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        say(QStringLiteral("focused"));
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (mode == Mode::ForgetSelection && hasSelectedText()) {
            const int caret = selectionEnd();
            deselect();
            setCursorPosition(caret);
            say(QStringLiteral("selection dropped"));
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QString escaped = text();
            escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('\n'), QLatin1String("\\n"));
            say(QStringLiteral("text: ") + escaped);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Reads go to the field as they would in any field; writes follow the mode.
class FieldAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit FieldAccessible(Field* field)
        : QAccessibleWidget(field, QAccessible::EditableText), m_field(field)
    {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        s.focusable = true;
        s.focused = m_field->hasFocus();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? m_field->text() : QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && m_field->hasSelectedText()) {
            *start = m_field->selectionStart();
            *end = m_field->selectionEnd();
        }
    }
    int selectionCount() const override { return m_field->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { m_field->deselect(); }
    void setSelection(int, int start, int end) override
    {
        m_field->setSelection(start, end - start);
    }
    int cursorPosition() const override { return m_field->cursorPosition(); }
    void setCursorPosition(int position) override { m_field->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        return m_field->text().mid(start, end - start);
    }
    int characterCount() const override { return int(m_field->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override
    {
        if (mode == Mode::Ignore)
            return;
        QString t = m_field->text();
        t.remove(start, end - start);
        m_field->setText(t);
        m_field->setCursorPosition(start);
    }
    void insertText(int offset, const QString& inserted) override
    {
        if (mode == Mode::Ignore)
            return;
        QThread::msleep(ulong(insertDelayMs)); // busy, as a program on a slow page is
        QString t = m_field->text();
        t.insert(offset, inserted);
        m_field->setText(t);
        m_field->setCursorPosition(offset + int(inserted.size()));
    }
    void replaceText(int start, int end, const QString& replacement) override
    {
        deleteText(start, end);
        insertText(start, replacement);
    }

private:
    Field* m_field;
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object)
{
    if (object && object->objectName() == QLatin1String("unwritable-field"))
        return new FieldAccessible(static_cast<Field*>(object));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QString title = QStringLiteral("unwritable-field");
    QString text;
    QStringList rest;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--title") && i + 1 < args.size())
            title = args[++i];
        else if (args[i] == QLatin1String("--text") && i + 1 < args.size())
            text = args[++i];
        else
            rest.append(args[i]);
    }
    if (rest.value(0) == QLatin1String("slow-insert")) {
        mode = Mode::SlowInsert;
        insertDelayMs = rest.value(1).toInt();
    } else if (rest.value(0) == QLatin1String("forget-selection")) {
        mode = Mode::ForgetSelection;
    } else if (rest.value(0) != QLatin1String("ignore")) {
        std::fprintf(stderr, "usage: unwritable_field --title T --text TEXT ignore | "
                             "slow-insert MS | forget-selection\n");
        return 2;
    }
    QAccessible::installFactory(accessibleFor);

    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new Field(text);
    field->setObjectName(QStringLiteral("unwritable-field"));
    field->setMinimumWidth(380);
    layout->addWidget(field);
    window.show();
    field->setFocus();
    say(QStringLiteral("ready"));
    return app.exec();
}
