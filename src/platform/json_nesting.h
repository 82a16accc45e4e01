// How deep arrays and objects nest in JSON text, found by one pass over the
// bytes: text from outside is judged before anything that recurses (the
// reader, a dump, a copy) walks it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlet::platform {

// False when an array or object in `json_text` lies more than `limit` levels
// deep, the outermost counting as one. Brackets inside strings do not count;
// text that is not JSON at all is left for the reader to refuse.
bool json_nesting_within(std::string_view json_text, size_t limit);

}  // namespace quenlet::platform
