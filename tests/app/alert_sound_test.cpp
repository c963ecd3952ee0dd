// SPDX-License-Identifier: MIT
// The alert window with the real player: what reaches the audio device while the window is
// shown and after it is hidden, captured by SDL's disk driver.

#include "Unit2.h"
#include "fakes.h"
#include "sound/mpg123_player.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <vector>

namespace {

constexpr int SampleRate = 44100; // the fixture's rate; the device plays it unconverted
constexpr int ToneMilliseconds = 1500;
// What the device takes per callback: 4096 frames.
constexpr int BufferMilliseconds = 4096 * 1000 / SampleRate;
// A timer that fires late on a busy machine.
constexpr int LateMilliseconds = 50;

int Milliseconds(std::size_t samples) {
    return static_cast<int>(samples * 1000 / SampleRate);
}

struct Run {
    std::size_t start;
    std::size_t length;
};

// Stretches of sound, split where at least 5 ms of exact silence lie between them.
std::vector<Run> SoundingRuns(const std::vector<std::int16_t> &samples) {
    const std::size_t minimumGap = SampleRate / 200;
    std::vector<Run> runs;
    std::size_t silent = minimumGap;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) {
            ++silent;
            continue;
        }
        if (silent >= minimumGap)
            runs.push_back({i, 0});
        runs.back().length = i + 1 - runs.back().start;
        silent = 0;
    }
    return runs;
}

std::vector<std::int16_t> Samples(const QByteArray &bytes, qint64 from) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>((bytes.size() - from) / 2));
    std::memcpy(samples.data(), bytes.constData() + from, samples.size() * 2);
    return samples;
}

} // namespace

class AlertSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loopsWhileShownAndFallsSilentWithinATickOfHiding();
    void aSlowDeviceDoesNotHoldUpTheWindow();
};

void AlertSoundTest::loopsWhileShownAndFallsSilentWithinATickOfHiding() {
    const QString capture = qEnvironmentVariable("SDL_DISKAUDIOFILE");
    QVERIFY(!capture.isEmpty());
    QWidget mainWindow;
    FakeDialogs dialogs;
    FakeStacking stacking;
    sound::Mpg123Player player;
    TForm2 alert(mainWindow, player, dialogs, stacking, SOUND_TEST_FIXTURES "/tone-1500ms.mp3");
    QVERIFY(dialogs.errorReports.empty());
    QCOMPARE(alert.LoopThreshold(), ToneMilliseconds - 50);

    alert.DeliverAlert("due");                // the device opens, and SDL starts the capture afresh
    QTest::qWait(3 * ToneMilliseconds + 500); // three repetitions and a bit
    const qint64 hiddenAt = QFileInfo(capture).size();
    alert.close();
    QTest::qWait(1000);

    QFile file(capture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::vector<std::int16_t> whileShown = Samples(bytes.left(hiddenAt), 0);
    const std::vector<Run> runs = SoundingRuns(whileShown);
    QVERIFY2(runs.size() >= 3, qPrintable(QString::number(runs.size())));
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        QVERIFY(qAbs(Milliseconds(runs[i].length) - ToneMilliseconds) <= 25);
        const std::size_t gap = runs[i + 1].start - (runs[i].start + runs[i].length);
        // One 200-ms tick at most, plus one device buffer.
        QVERIFY2(Milliseconds(gap) <= 200 + BufferMilliseconds + LateMilliseconds,
                 qPrintable(QString::number(Milliseconds(gap))));
    }

    // Within one tick and one device buffer of hiding the sound has faded out, and the device
    // is closed once the fade has been played: the capture stops growing.
    const std::vector<std::int16_t> afterHiding = Samples(bytes, hiddenAt);
    const auto lastSound = std::find_if(afterHiding.rbegin(), afterHiding.rend(),
                                        [](std::int16_t s) { return s != 0; });
    const int soundingAfterHiding =
        Milliseconds(static_cast<std::size_t>(afterHiding.rend() - lastSound));
    QVERIFY2(soundingAfterHiding <= 200 + BufferMilliseconds + LateMilliseconds,
             qPrintable(QStringLiteral("%1 ms of sound after hiding").arg(soundingAfterHiding)));
    const qint64 closedSize = QFileInfo(capture).size();
    QTest::qWait(300);
    QCOMPARE(QFileInfo(capture).size(), closedSize);
}

// A sound server that takes long to open a device: the window shows, and the alert returns,
// while the device is still opening; the sound follows once it is open.
void AlertSoundTest::aSlowDeviceDoesNotHoldUpTheWindow() {
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> gateTimedOut{false};
    QWidget mainWindow;
    FakeDialogs dialogs;
    FakeStacking stacking;
    sound::Mpg123Player player([&] {
        if (opened.wait_for(std::chrono::seconds(10)) == std::future_status::timeout)
            gateTimedOut = true;
    });
    TForm2 alert(mainWindow, player, dialogs, stacking, SOUND_TEST_FIXTURES "/tone-1500ms.mp3");

    alert.DeliverAlert("due");
    QVERIFY(alert.isVisible());
    QTest::qWait(400); // two ticks with the device still opening
    QCOMPARE(player.Position(), 0);
    gate.set_value();
    QTRY_VERIFY(player.Position() > 0);
    QVERIFY(!gateTimedOut);
    alert.close();
}

QTEST_MAIN(AlertSoundTest)
#include "alert_sound_test.moc"
