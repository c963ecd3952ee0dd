// SPDX-License-Identifier: MIT
#include "field_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace platform {
namespace {

// Serves a QLineEdit to assistive technology as readable and editable text, in place of Qt's own
// accessible object. InstallFieldAccessible registers FieldFactory, which wraps a line edit in a
// FieldAccessible when Qt asks for its interface. The wrapper keeps no copy of the text or caret:
// queries and edits go straight to the widget. Reads pass through shownText, so that content,
// character count and rectangles follow what is displayed, while the editing calls meet in
// replaceText.
class FieldAccessible final : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit FieldAccessible(QLineEdit &field)
        : QAccessibleWidget(&field, QAccessible::EditableText) {}

    // The result travels as a void pointer, so each case must first cast to the exact base asked
    // for: the bases lie at different addresses inside the object.
    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return shownText();
        return QAccessibleWidget::text(type);
    }

    void setText(QAccessible::Text type, const QString &text) override {
        // QLineEdit::setText works on a read-only field too, so the read-only rule has to be kept
        // here.
        if (type == QAccessible::Value && !field().isReadOnly())
            field().setText(text);
        else
            QAccessibleWidget::setText(type, text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field().isReadOnly();
        state.readOnly = field().isReadOnly();
        state.selectableText = true;
        state.passwordEdit = field().echoMode() != QLineEdit::Normal;
        return state;
    }

    // The field has no attributes of its own: one run, the whole text.
    QString attributes(int offset, int *startOffset, int *endOffset) const override {
        // An offset equal to the count is accepted, as the caret can stand behind the last
        // character: in "buy milk", offset 8 still gets the run 0 to 8.
        if (offset < 0 || offset > characterCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    int characterCount() const override { return static_cast<int>(shownText().size()); }
    QString text(int startOffset, int endOffset) const override {
        if (startOffset < 0 || endOffset < startOffset)
            return {};
        // An end past the text is cut off by mid: 4 to 20 in "buy milk" gives "milk".
        return shownText().mid(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return field().cursorPosition(); }
    void setCursorPosition(int position) override { field().setCursorPosition(position); }

    int selectionCount() const override { return field().hasSelectedText() ? 1 : 0; }
    void selection(int index, int *startOffset, int *endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || !field().hasSelectedText())
            return;
        *startOffset = field().selectionStart();
        *endOffset = *startOffset + field().selectionLength();
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index == 0)
            field().deselect();
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        // QLineEdit wants a start and a length, not two offsets: 4 to 8 becomes start 4, length 4.
        if (index == 0)
            field().setSelection(startOffset, endOffset - startOffset);
    }

    QRect characterRect(int offset) const override {
        const QString shown = shownText();
        // The position behind the last character has no character to measure, so it gets an empty
        // rectangle.
        if (offset < 0 || offset >= shown.size())
            return {};
        QStyleOptionFrame option;
        option.initFrom(&field());
        const QRect contents =
            field().style()->subElementRect(QStyle::SE_LineEditContents, &option, &field());
        const QFontMetrics metrics(field().font());
        const int left = contents.left() + metrics.horizontalAdvance(shown.left(offset));
        const QRect local(left, contents.top(), metrics.horizontalAdvance(shown.at(offset)),
                          contents.height());
        // Accessibility clients work in screen coordinates; the rectangle so far is relative to
        // the field.
        return QRect(field().mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override {
        const QPoint local = field().mapFromGlobal(point);
        // cursorPositionAt answers with a caret position even for a point outside the field, hence
        // the check first.
        return field().rect().contains(local) ? field().cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int, int) override {}

    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override {
        // Insertions and deletions come through here as well, so this one check covers all three.
        if (field().isReadOnly() || startOffset < 0 || endOffset < startOffset)
            return;
        // The change is made on a copy and set as a whole: replacing 4 to 8 of "buy milk" with
        // "tea" sets "buy tea". setText emits textChanged but not textEdited.
        field().setText(field().text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    // The cast rests on the constructor, which accepts only a QLineEdit.
    QLineEdit &field() const { return *static_cast<QLineEdit *>(widget()); }
    // What the field shows: a password field never gives its text away.
    QString shownText() const {
        // In Password mode displayText has one mask character for each real one, so offsets still
        // match; in NoEcho mode it is empty and the count is 0.
        return field().echoMode() == QLineEdit::Normal ? field().text() : field().displayText();
    }
};

// Qt tries an object's class name, then those of its base classes, so subclasses of QLineEdit get
// here too. A null result lets Qt go on to other factories.
QAccessibleInterface *FieldFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("QLineEdit") && object && object->isWidgetType())
        return new FieldAccessible(*static_cast<QLineEdit *>(object));
    return nullptr;
}

} // namespace

void InstallFieldAccessible() {
    // A local static is initialised once, so later calls install nothing more. The comma supplies
    // its value, as installFactory returns void.
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(FieldFactory), true);
}

} // namespace platform
