// The installer's command line: no switch at all opens the window; /S
// installs without one (NSIS's convention, which package managers and
// updaters already speak). Portable, so the parsing is tested on the host.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quenlet::app {

enum class StartMode { window, silent, usage };

struct Switches {
    StartMode mode = StartMode::window;
    bool desktop_shortcut = true;  // /NS turns it off
    std::string log_path = {};     // /LOG=, UTF-8; empty: no log
    std::string folder;            // /D=, UTF-8; empty: the folder the page would propose
};

// Parses a whole command line as the process got it (program name first,
// quoted or not). Switches are case-insensitive: /S, /NS, /?, /LOG=FILE and
// /D=FOLDER. /D= comes last and /LOG= after the others but before /D=, both
// unquoted, so that the paths may hold spaces. /NS, /LOG= and /D= only go
// with /S. The error is one line saying what was wrong; the caller adds the
// usage.
std::expected<Switches, std::string> parse_switches(std::u16string_view command_line);

// What /? prints, and what follows a refusal.
std::string usage_text();

}  // namespace quenlet::app
