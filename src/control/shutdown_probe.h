// What the request to a running copy of the application answers, and how the
// process probe's output is read. Portable; control/shutdown.h sends the
// request and runs the probe.
#pragma once

#include <string_view>

namespace quenlet::control {

inline constexpr char kNotRunning[] = "软件未在运行";
inline constexpr char kClosed[] = "软件已关闭";
inline constexpr char kMayStillRun[] = "已发送关闭信号，但软件可能仍在运行";

// True when the probe's output (decoded as UTF-8, lossily) names the
// application; the marker is compared byte for byte, letter case included.
bool probe_reports_running(std::string_view probe_output);

}  // namespace quenlet::control
