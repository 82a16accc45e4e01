// The shell-link writer: prepare a link for a target that exists, then save
// it. Failures carry "io:" + the system error text.
#pragma once

#include <expected>
#include <string>

namespace quenlet::install {

struct ShellLink {
    std::string bytes;
};

// Reads the target's attributes and size and resolves its full path (links
// followed); fails when the target does not exist or cannot be resolved.
std::expected<ShellLink, std::string> prepare_shell_link(const std::wstring& target);

// Creates or truncates `link_path` and writes the link; the folder must exist.
std::expected<void, std::string> save_shell_link(const ShellLink& link,
                                                 const std::wstring& link_path);

}  // namespace quenlet::install
