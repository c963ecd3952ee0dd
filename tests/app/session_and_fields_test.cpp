// SPDX-License-Identifier: MIT
// The main window's binding to the session's messages and its fields' one-line rule, and the
// one-program-per-session socket with programs of the test's own on the other end.
#include "platform/services/session_events.h"
#include "platform/services/single_instance.h"
#include "windows_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

using window_logic::RunningProgram;
using window_logic::SessionEvent;
using namespace std::chrono_literals;

class SessionAndFieldsTest : public QObject, WindowsFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { createWindows(); }
    void cleanup() { destroyWindows(); }

    void aSaveOrACancelledLogOffChangesNothing_data();
    void aSaveOrACancelledLogOffChangesNothing();
    void theSessionsEndEndsTheProgramWithoutAQuestion();
    void aQuitEventIsTheSessionsEnd();

    void everyFieldKeepsAHundredThousandCharacters_data();
    void everyFieldKeepsAHundredThousandCharacters();
    void aPastedTextKeepsItsFirstLine_data();
    void aPastedTextKeepsItsFirstLine();

    void aSecondStartShowsTheRunningProgram();
    void aStaleSocketIsTakenOver();
    void aRunningProgramThatDoesNotAnswerIsWaitedForABoundedTime();
    void theSocketIsKeyedByRuntimeFolderUserAndDisplay();
};

void SessionAndFieldsTest::aSaveOrACancelledLogOffChangesNothing_data() {
    QTest::addColumn<std::vector<SessionEvent>>("events");
    QTest::newRow("checkpoint") << std::vector{SessionEvent::SaveRequested};
    QTest::newRow("cancelled log-off")
        << std::vector{SessionEvent::SaveRequested, SessionEvent::EndCancelled};
}

// Once flagged at a save, the next close ended the program: no question, every task lost.
void SessionAndFieldsTest::aSaveOrACancelledLogOffChangesNothing() {
    QFETCH(std::vector<SessionEvent>, events);
    tray->SetAvailable(true);
    addTask(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("x"));
    for (const SessionEvent event : events)
        form1->OnSession(event);
    QVERIFY(!form1->close()); // the close is cancelled: the window only hides
    QVERIFY(form1->isHidden());
    QVERIFY(dialogs.questions.empty());
    QCOMPARE(form1->Tasks().SlotAt(1).TaskText, "x");
    form1->N1Click();
    QVERIFY(form1->isVisible());
}

void SessionAndFieldsTest::theSessionsEndEndsTheProgramWithoutAQuestion() {
    tray->SetAvailable(true);
    QTimer stuck;
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(5000);
    QTimer::singleShot(0, form1.get(), [this] { form1->OnSession(SessionEvent::Ended); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(form1->close()); // and a close from the ending session goes through
    QVERIFY(dialogs.questions.empty());
}

// XSMP's Die reaches the program as a Quit event to the application object.
void SessionAndFieldsTest::aQuitEventIsTheSessionsEnd() {
    std::vector<SessionEvent> seen;
    const platform::SessionEvents session(*qApp,
                                          [&](SessionEvent event) { seen.push_back(event); });
    QEvent quit(QEvent::Quit);
    QVERIFY(QCoreApplication::sendEvent(qApp, &quit));
    QCOMPARE(seen, std::vector{SessionEvent::Ended});
    QVERIFY(
        form1->isVisible()); // consumed: Qt's own handling would have asked the windows to close
    QEvent other(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &other);
    QCOMPARE(seen.size(), std::size_t(1));
}

void SessionAndFieldsTest::everyFieldKeepsAHundredThousandCharacters_data() {
    QTest::addColumn<QString>("field");
    for (const char *field : {"Edit1", "Edit2", "Edit3", "LabeledEdit1"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

// Typed or pasted: Qt's fields kept 32,767 characters of it.
void SessionAndFieldsTest::everyFieldKeepsAHundredThousandCharacters() {
    QFETCH(QString, field);
    auto *edit = child<QLineEdit>(field.toLatin1().constData());
    const QString text(100000, QLatin1Char('7'));
    QApplication::clipboard()->setText(text);
    edit->selectAll();
    edit->paste();
    QCOMPARE(edit->text().size(), 100000);
    edit->end(false);
    edit->insert(QStringLiteral("8"));
    QCOMPARE(edit->text().size(), 100001);
    if (field == "Edit3") {
        addTask(QStringLiteral("1"), QStringLiteral("5"), edit->text());
        QCOMPARE(form1->Tasks().SlotAt(1).TaskText.size(), std::size_t(100001));
    }
}

void SessionAndFieldsTest::aPastedTextKeepsItsFirstLine_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("into an empty field") << "" << 0 << "喝水\n吃药"
                                         << "喝水";
    QTest::newRow("Windows line ends") << "" << 0 << "喝水\r\n吃药\r\n"
                                       << "喝水";
    QTest::newRow("in the middle") << "ab" << 1 << "x\ny\nz"
                                   << "axb";
    QTest::newRow("a break first") << "ab" << 2 << "\nx"
                                   << "ab";
}

void SessionAndFieldsTest::aPastedTextKeepsItsFirstLine() {
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    auto *task = child<QLineEdit>("Edit3");
    task->setText(before);
    task->setCursorPosition(caret);
    QApplication::clipboard()->setText(pasted);
    task->paste();
    QCOMPARE(task->text(), after);
    addTask(QStringLiteral("0"), QStringLiteral("5"), task->text());
    QCOMPARE(QString::fromStdString(form1->Tasks().SlotAt(1).TaskText), after);
}

namespace {

// A runtime folder of the test's own: the sockets never meet the user's program.
struct RuntimeFolder {
    QTemporaryDir folder;
    QString socket() const { return folder.filePath(QStringLiteral("program")); }
};

} // namespace

void SessionAndFieldsTest::aSecondStartShowsTheRunningProgram() {
    RuntimeFolder runtime;
    platform::SingleInstance running(runtime.socket());
    QCOMPARE(running.Claim(1s), RunningProgram::None);
    QVERIFY(running.Listening());
    int requests = 0;
    connect(&running, &platform::SingleInstance::ShowRequested, this, [&] {
        ++requests;
        form1->N1Click();
    });
    form1->hide();

    // The second start blocks while it waits; the running program answers from its own loop,
    // which is this thread's: the second start runs in a thread of its own.
    RunningProgram found = RunningProgram::None;
    QThread *second = QThread::create([&] {
        platform::SingleInstance start(runtime.socket());
        found = start.Claim(5s);
    });
    second->start();
    QVERIFY(QTest::qWaitFor([&] { return second->isFinished(); }, 10000));
    delete second;
    QCOMPARE(found, RunningProgram::Shown);
    QCOMPARE(requests, 1);
    QVERIFY(form1->isVisible());
    QVERIFY(running.Listening());
}

// A program that crashed leaves its socket file behind, which refuses every connection.
void SessionAndFieldsTest::aStaleSocketIsTakenOver() {
    RuntimeFolder runtime;
    const QByteArray path = runtime.socket().toLocal8Bit();
    const int left = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    QCOMPARE(bind(left, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(left); // bound, never listened: a file that refuses connections
    QVERIFY(QFileInfo::exists(runtime.socket()));

    QElapsedTimer took;
    took.start();
    platform::SingleInstance start(runtime.socket());
    QCOMPARE(start.Claim(5s), RunningProgram::None);
    QVERIFY2(took.elapsed() < 4000, "a refused connection was waited for");
    QVERIFY(start.Listening());
    QLocalSocket probe;
    probe.connectToServer(runtime.socket());
    QVERIFY(probe.waitForConnected(1000));
}

// It accepts the connection but never answers: the start goes on after the wait, as the
// session's program in its place.
void SessionAndFieldsTest::aRunningProgramThatDoesNotAnswerIsWaitedForABoundedTime() {
    RuntimeFolder runtime;
    QLocalServer silent;
    QVERIFY(silent.listen(runtime.socket()));
    QElapsedTimer took;
    took.start();
    platform::SingleInstance start(runtime.socket());
    QCOMPARE(start.Claim(300ms), RunningProgram::NoAnswer);
    QVERIFY2(took.elapsed() >= 300, "the start did not wait for the answer");
    QVERIFY2(took.elapsed() < 5000, "the start waited without bound");
    QVERIFY(start.Listening());
    // Later starts reach the new program, not the silent one.
    int requests = 0;
    connect(&start, &platform::SingleInstance::ShowRequested, this, [&] { ++requests; });
    QLocalSocket later;
    later.connectToServer(runtime.socket());
    QVERIFY(later.waitForConnected(1000));
    later.write("show\n");
    QVERIFY(QTest::qWaitFor([&] { return later.canReadLine(); }, 5000));
    QCOMPARE(later.readLine(), QByteArray("shown\n"));
    QCOMPARE(requests, 1);
}

// Private sessions on one machine each have their own runtime folder and display.
void SessionAndFieldsTest::theSocketIsKeyedByRuntimeFolderUserAndDisplay() {
    RuntimeFolder runtime;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    qputenv("XDG_RUNTIME_DIR", runtime.folder.path().toLocal8Bit());
    qputenv("DISPLAY", ":12.0");
    const QString first = platform::SessionSocketPath();
    qputenv("DISPLAY", ":13");
    const QString second = platform::SessionSocketPath();
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    const QString withoutFolder = platform::SessionSocketPath();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("DISPLAY", savedDisplay);

    const QString uid = QString::number(getuid());
    QCOMPARE(first, runtime.folder.filePath("invalid.quorlin.Quorlin." + uid + "._12.0"));
    QCOMPARE(second, runtime.folder.filePath("invalid.quorlin.Quorlin." + uid + "._13"));
    QVERIFY(withoutFolder.startsWith(QDir::tempPath()));
}

QTEST_MAIN(SessionAndFieldsTest)
#include "session_and_fields_test.moc"
