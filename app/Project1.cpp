// SPDX-License-Identifier: MIT
// Start-up: the application, its two windows, then the event loop until the user quits.

#include "Unit1.h"
#include "Unit2.h"
#include "platform/desktop/qt_platform.h"
#include "platform/desktop/window_stacking.h"
#include "platform/services/caret_blink.h"
#include "platform/services/date_time_text.h"
#include "platform/services/dialogs.h"
#include "platform/services/session_events.h"
#include "platform/services/single_instance.h"
#include "platform/tray/tray_icon.h"
#include "platform/widgets/clock_icon.h"
#include "sound/mpg123_player.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The standard buttons of the message boxes speak the user's language.
void LoadQtTranslations(QApplication &application, QTranslator &translator) {
    if (translator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&translator);
}

std::filesystem::path SoundFileBesideExecutable() {
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sound.mp3"));
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

int main(int argc, char *argv[]) {
    // Decided before Qt picks its window-system backend, which it does in QApplication.
    platform::ChooseWindowSystem(argc, argv);
    QApplication application(argc, argv);
    platform::SingleInstance sessionProgram(platform::SessionSocketPath());
    if (!window_logic::RunsItsOwnProgram(
            sessionProgram.Claim(window_logic::RunningProgramAnswerWait)))
        return 0;
    // The reminder sound decodes while the windows are built; the alert window's Open() below
    // takes it over, or reports why it could not be opened.
    const std::filesystem::path soundFile = SoundFileBesideExecutable();
    sound::Mpg123Player player;
    player.OpenAhead(soundFile);
    QCoreApplication::setApplicationName(QStringLiteral("30Quorlin"));
    // Desktops match the windows to the menu entry and the AppStream data by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("invalid.quorlin.Quorlin"));
    QApplication::setWindowIcon(platform::ClockIcon(64));
    // The program lives in the tray: closing a box or the alert window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator translator;
    LoadQtTranslations(application, translator);
    // GTK's default: a caret left alone stops blinking after 10 s.
    const platform::CaretBlinkTimeout caretBlink(std::chrono::seconds(10));

    platform::QtDialogs dialogs;
    platform::LocaleClock clock;

    platform::DesktopTrayIcon trayIcon;
    TForm1 Form1(dialogs, clock, trayIcon);
    const auto stacking = platform::MakeWindowStacking();
    TForm2 Form2(Form1, player, dialogs, *stacking, soundFile);
    Form1.AttachAlertWindow(Form2);
    dialogs.SetWindows(Form1, Form2);
    const platform::SessionEvents session(
        application, [&Form1](window_logic::SessionEvent event) { Form1.OnSession(event); });
    QObject::connect(&sessionProgram, &platform::SingleInstance::ShowRequested, &Form1,
                     [&Form1] { Form1.N1Click(); });

    Form1.ShowCentred();
    return application.exec();
}
