// SPDX-License-Identifier: MIT
#include "held_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace platform {
namespace {

// Spots held-key repeats by keeping the key and time stamp of the latest release seen anywhere in
// the application and comparing a press with both. The watch starts with the first query, so
// earlier releases are unknown to it.
class ReleaseWatch final : public QObject {
public:
    explicit ReleaseWatch(QCoreApplication &application)
        : QObject(&application) {
        application.installEventFilter(this);
    }

    bool Repeats(const QKeyEvent &press) const {
        return press.key() == releasedKey_ && press.timestamp() == releasedAt_;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto &release = *static_cast<QKeyEvent *>(event);
            releasedKey_ = release.key();
            releasedAt_ = release.timestamp();
        }
        return false;
    }

private:
    int releasedKey_ = 0;
    quint64 releasedAt_ = 0;
};

ReleaseWatch &Watch() {
    static QPointer<ReleaseWatch> watch;
    // The application owns the watch; QPointer turns null when it is destroyed, and a later
    // application gets a new one.
    if (!watch)
        watch = new ReleaseWatch(*QCoreApplication::instance());
    return *watch;
}

} // namespace

bool IsHeldKeyRepeat(const QKeyEvent &press) {
    return press.isAutoRepeat() || Watch().Repeats(press);
}

} // namespace platform
