/*
 * Builds the command line by appending the program and then each argument, separated by spaces and
 * escaped as needed.
 */
#include "platform/command_line.h"

namespace quenlet::platform {

void append_argument(std::u16string& out, std::u16string_view argument) {
    if (!out.empty()) out.push_back(u' ');
    const bool quote = argument.empty() || argument.find_first_of(u" \t\n\v\"") != argument.npos;
    if (!quote) {
        out.append(argument);
        return;
    }
    out.push_back(u'"');
    size_t backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character decides: one before a quote becomes 1
        // * 2 + 1 = 3, the last escaping the quote.
        if (c == u'"') {
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // The closing quote comes next, so a trailing run is doubled; otherwise its last backslash
    // would escape that quote.
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
}

std::u16string build_command_line(std::u16string_view program,
                                  std::span<const std::u16string> arguments) {
    std::u16string out;
    append_argument(out, program);
    for (const auto& argument : arguments) append_argument(out, argument);
    return out;
}

}  // namespace quenlet::platform
