// The marked names of what the installer makes for a moment: only the
// scheme's own names pass, never a look-alike.
#include "platform/own_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlet::platform {
namespace {

TEST(OwnNames, OnlyTheSchemesOwnNamesPass) {
    for (const uint32_t nonce : {0u, 1u, 0xdeadbeefu, 0xffffffffu}) {
        const std::wstring name = own_name(L"Release", L"old", nonce);
        EXPECT_TRUE(name.starts_with(L"Release.old-"));
        EXPECT_EQ(name.size(), std::wstring(L"Release.old-").size() + 16);
        EXPECT_TRUE(is_own_name(name, L"Release", L"old"));
        // Windows compares names without case; the mark itself is ours.
        EXPECT_TRUE(is_own_name(L"RELEASE" + name.substr(7), L"Release", L"old"));
        EXPECT_FALSE(is_own_name(name, L"Release", L"new"));
        EXPECT_FALSE(is_own_name(name, L"Releases", L"old"));
        // Any one digit of the mark changed, and it is no longer ours.
        for (size_t at = name.size() - 16; at < name.size(); ++at) {
            std::wstring changed = name;
            changed[at] = changed[at] == L'0' ? L'1' : L'0';
            EXPECT_FALSE(is_own_name(changed, L"Release", L"old")) << at;
        }
    }
    EXPECT_NE(own_name(L"Release", L"new", 7), own_name(L"Release", L"new", 8));
    // What users and earlier versions named so.
    for (const wchar_t* name : {L"Release.old-0", L"Release.old-1", L"Release.new-0",
                                L"Release.old-63", L"Release.old-007", L"Release.old-backup",
                                L"Release.old-0123456789abcdef", L"Release.old-0123456789ABCDEF",
                                L"Release.old-0123456789abcdef0", L"Release.old-", L"Release.old"})
        EXPECT_FALSE(is_own_name(name, L"Release", L"old")) << name;
    EXPECT_TRUE(is_own_name(own_name(L"Lumora.lnk", L"quenlet", 42), L"lumora.LNK", L"quenlet"));
}

}  // namespace
}  // namespace quenlet::platform
