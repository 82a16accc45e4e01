// Building a Windows command line from separate arguments so that the C
// runtime's parser (CommandLineToArgvW rules) gives the same arguments back.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quenlet::platform {

// Appends one argument, quoted only when it is empty or holds a space, a tab
// or a quote; backslashes before a quote are doubled.
void append_argument(std::u16string& command_line, std::u16string_view argument);

std::u16string build_command_line(std::u16string_view program,
                                  std::span<const std::u16string> arguments);

}  // namespace quenlet::platform
