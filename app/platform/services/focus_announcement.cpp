// SPDX-License-Identifier: MIT
#include "focus_announcement.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>

namespace platform {
namespace {

// Swaps a Tab, Backtab or shortcut focus-in on an empty line edit for one with a neutral reason,
// through an event filter on the field; filled fields and other reasons pass untouched.
bool SelectsAllOnFocus(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

class PlainFocusWhenEmpty final : public QObject {
public:
    explicit PlainFocusWhenEmpty(QLineEdit &field)
        : QObject(&field)
        , field_(field) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::FocusIn || !field_.text().isEmpty() ||
            !SelectsAllOnFocus(static_cast<QFocusEvent *>(event)->reason()))
            return false;
        // The field's other filters and its own handler see the plain focus instead.
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        // This event meets the same filter again, but OtherFocusReason lets it through, so there
        // is no endless recursion.
        QCoreApplication::sendEvent(&field_, &plain);
        return true;
    }

private:
    QLineEdit &field_;
};

} // namespace

void AnnounceEmptyFieldOnTab(QLineEdit &field) {
    // The field owns the filter as its QObject parent.
    field.installEventFilter(new PlainFocusWhenEmpty(field));
}

} // namespace platform
