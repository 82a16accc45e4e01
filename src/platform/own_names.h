// The names the installer gives to what it makes for a moment beside what it
// keeps: a staging folder, a set-aside copy, a scratch folder for a file
// being replaced. Each name carries a mark that only this scheme produces
// (a random number and a check over the name), so clean-up and recovery act
// on what the installer made and never on a look-alike of the user's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenlet::platform {

// "<base>.<kind>-<16 hex digits>": 8 of `nonce`, then 8 of the check over
// `base` (ASCII letters folded), `kind` and the nonce.
std::wstring own_name(std::wstring_view base, std::wstring_view kind, uint32_t nonce);

// Whether `name` is exactly what own_name gives for `base` and `kind` with
// some nonce. `base` is compared without ASCII case, as Windows compares names.
bool is_own_name(std::wstring_view name, std::wstring_view base, std::wstring_view kind);

}  // namespace quenlet::platform
