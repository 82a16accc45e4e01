/*
 * Searches the process probe's decoded output for the main executable's name, which is taken as
 * proof of a running copy.
 */
#include "control/shutdown_probe.h"

#include "install/product.h"
#include "text/utf8.h"

namespace quenlet::control {

bool probe_reports_running(std::string_view probe_output) {
    return text::utf8_lossy(probe_output).find(install::product::kMainExecutable.text()) !=
           std::string::npos;
}

}  // namespace quenlet::control
