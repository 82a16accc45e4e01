// A text written as a quoted, escaped literal, for values that are not valid
// Unicode (an environment variable holding an unpaired surrogate).
#pragma once

#include <string>
#include <string_view>

namespace quenlet::install {

// `"` + the value + `"`, UTF-8, with `\` and `"` escaped, \t \r \n \0 by name,
// other control characters and every unpaired surrogate as \u{hex}.
std::string quoted_literal(std::u16string_view value);

}  // namespace quenlet::install
