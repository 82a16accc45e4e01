// The text of uninstall.bat: fixed lines plus the install folder in the line
// that sets TARGET_DIR, ready to be written as UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace quenlet::install {

// Every line ends with CR LF. `chcp 65001` follows `setlocal` because cmd.exe
// decodes each batch line in the console code page: without it a non-ASCII
// install folder would be misread on most systems and never removed. The
// code page found before is put back at the end, since a package manager may
// run the script in its own console. The folder is removed before the script
// returns.
//
// `other_desktop`, when not empty, is the desktop folder the desktop link was
// written to when it is not %USERPROFILE%\Desktop (a redirected desktop): one
// more line deletes the link there, after the two standard desktops.
std::string uninstall_script_text(std::string_view install_folder,
                                  std::string_view other_desktop = {});

// The uninstall command ("<install folder>\uninstall.bat" in quotes) reaches
// cmd.exe on the command line, where nothing escapes a percent sign: a
// `%NAME%` in one path component is replaced whenever such a variable exists
// at uninstall time, and the script is then not found. Gives the first such
// `%NAME%`, or an empty view when there is none. A lone `%` and `%%` are
// left alone by cmd.exe.
std::string_view cmd_variable_in(std::string_view install_folder);

}  // namespace quenlet::install
