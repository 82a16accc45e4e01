// The starts that open no window: the silent installation, the usage text and
// the refusal of a command line it cannot read. Windows only.
#pragma once

#include <expected>
#include <string>

#include "app/switches.h"

namespace quenlet::app {

// Per user session, as the window's own claim: another user's installer on
// the same machine does not count.
inline constexpr wchar_t kInstanceName[] = L"Local\\com.tarvel.quenlet.installer";
// Held besides by a silent run, which has no window a later start could find.
inline constexpr wchar_t kSilentRunName[] = L"Local\\com.tarvel.quenlet.installer.silent";

// A silent installation is running in this session.
bool silent_run_active();

// Everything but the window's start; answers the process exit code.
int run_unattended(const std::expected<Switches, std::string>& switches);

}  // namespace quenlet::app
