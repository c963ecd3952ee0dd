// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace schedule {

// Appended to a task's text once its alert has been delivered.
inline constexpr std::string_view DoneSuffix = " 任务已完成！";

// Receives the alert line of each task that comes down to one minute left.
class AlertSink {
public:
    virtual void DeliverAlert(const std::string &AlertLine) = 0;

protected:
    ~AlertSink() = default;
};

} // namespace schedule
