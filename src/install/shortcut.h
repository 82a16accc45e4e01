// The two shortcuts to the installed application: the desktop one made by the
// `create_shortcut` command and the Start Menu one made by the pipeline.
#pragma once

#include <expected>
#include <string>

namespace quenlet::install {

// Writes desktop\`shortcut_name`.lnk starting `target_path`; the success text
// names the link file.
std::expected<std::string, std::string> create_shortcut(const std::string& target_path,
                                                        const std::string& shortcut_name);

// Writes %APPDATA%\Microsoft\Windows\Start Menu\Programs\Lumora.lnk starting
// `main_executable`, making the folder if needed; the error is the complete
// message of the failing step.
std::expected<void, std::string> create_start_menu_shortcut(const std::wstring& main_executable);

}  // namespace quenlet::install
