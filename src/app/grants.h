// The shell operations the page in window "main" may call, as
// "module:operation" names; granted only while the window shows the built-in
// files. The application's commands (app/commands.cpp) need no grant.
#pragma once

#include <span>
#include <string_view>

namespace quenlet::app {

// Every granted name. The set is the product's published permission list and
// is kept whole, although the page itself uses only a few of them (the folder
// picker, close, minimize, start dragging and toggle maximize).
std::span<const std::string_view> granted_operations();

// Exact, case-sensitive membership test.
bool is_granted(std::string_view operation);

}  // namespace quenlet::app
