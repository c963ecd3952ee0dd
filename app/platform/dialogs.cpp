/*
 * Shows modal message boxes for notices, error reports and yes/no questions. Each call blocks in
 * the box's own event loop until the user answers, so the boxes can live on the stack. Error
 * reports also share a list of the messages now on screen, which drops a repeat while its box is
 * open.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

// Boxes of a program whose main window stays on top must stay on top too, or they open
// behind it.
void KeepOnTop(QMessageBox &box) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

} // namespace

QString ErrorReportText(const QString &message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void QtDialogs::ShowNotice(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Escape and the title bar's close button then count as OK.
    box.setEscapeButton(ok);
    KeepOnTop(box);
    box.exec();
}

void QtDialogs::ShowErrorReport(const QString &message) {
    // While exec() below runs, events are still handled, so the same failure can be reported again
    // from inside it.
    if (openReports_.contains(message))
        return;
    openReports_.append(message);
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ErrorReportText(message),
                    QMessageBox::Ok);
    KeepOnTop(box);
    box.exec();
    openReports_.removeOne(message);
}

bool QtDialogs::AskYesNo(const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    KeepOnTop(box);
    // Closing the box without choosing yields No, so only an explicit Yes returns true.
    return box.exec() == QMessageBox::Yes;
}

} // namespace platform
