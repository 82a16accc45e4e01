/*
 * Scans the text once without recursion, keeping just a depth count and an in-string flag, and
 * stops at the first bracket past the limit.
 */
#include "platform/json_nesting.h"

namespace quenlet::platform {

bool json_nesting_within(std::string_view json_text, size_t limit) {
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < json_text.size(); ++i) {
        const char c = json_text[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not end the string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace quenlet::platform
