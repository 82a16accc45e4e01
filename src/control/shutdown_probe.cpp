#include "control/shutdown.h"

#include "platform/text.h"

namespace quenlet::control {

bool probe_reports_running(std::string_view probe_output) {
    const std::string text = platform::utf16_to_utf8(platform::utf8_to_utf16(probe_output));
    return text.find("velmar.exe") != std::string::npos;
}

}  // namespace quenlet::control
