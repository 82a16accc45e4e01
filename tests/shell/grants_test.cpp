// The grant table: its size, its per-module counts and exact matching.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/grants.h"

namespace {

using quenlet::app::granted_operations;
using quenlet::app::is_granted;

TEST(Grants, NinetyFourDistinctNamesInTheirModules) {
    // The set collapses repeated names, so 94 counts distinct ones; the per-module numbers below
    // add up to the same 94.
    std::set<std::string_view> names(granted_operations().begin(), granted_operations().end());
    EXPECT_EQ(names.size(), 94u);
    std::map<std::string, int> per_module;
    for (std::string_view name : names) {
        auto colon = name.find(':');
        // Ends the test here, because npos + 1 wraps to 0 and the loop below would then check the
        // whole name as the operation.
        ASSERT_NE(colon, std::string_view::npos) << name;
        for (char c : name.substr(colon + 1))
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << "not snake_case: " << name;
        ++per_module[std::string(name.substr(0, colon))];
    }
    std::map<std::string, int> expected = {
        {"window", 29}, {"webview", 4}, {"dialog", 5},    {"opener", 2}, {"app", 6},  {"event", 4},
        {"image", 5},   {"path", 8},    {"resources", 1}, {"menu", 20},  {"tray", 10}};
    // Comparing whole maps also fails on a module that is absent or not expected.
    EXPECT_EQ(per_module, expected);
}

// The refused names include near misses, such as a capital letter, a trailing space and a bare
// module, so matching by prefix or without regard to case would fail.
TEST(Grants, ThePageOperationsAreGrantedAndNothingElse) {
    for (auto name :
         {"dialog:open", "window:close", "window:minimize", "window:start_dragging",
          "window:internal_toggle_maximize", "opener:open_url", "dialog:message", "dialog:confirm"})
        EXPECT_TRUE(is_granted(name)) << name;
    // Toggling maximize is granted only as the drag regions' own operation.
    for (auto name :
         {"window:toggle_maximize", "window:set_title", "window:maximize", "Window:close",
          "window:close ", "window:", "dialog", "", "perform_install", "shell:execute"})
        EXPECT_FALSE(is_granted(name)) << name;
}

}  // namespace
