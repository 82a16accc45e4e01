// The shell operations the page in window "main" may call, as
// "module:operation" names; granted only while the window shows the built-in
// files. The five application commands need no grant.
#pragma once

#include <span>
#include <string_view>

namespace quenlet::app {

// All 94 granted names.
std::span<const std::string_view> granted_operations();

// Exact, case-sensitive membership test.
bool is_granted(std::string_view operation);

}  // namespace quenlet::app
