/*
 * Checks how a version label is taken from manifest text: the first line starting with "version:"
 * that still has text after the build suffix and outer blanks are cut gets a "v" in front, and
 * "v0.1.0" is the answer when no line qualifies.
 */
#include <gtest/gtest.h>

#include "install/version_text.h"

namespace quenlet::install {
namespace {

TEST(VersionText, FirstUsableVersionLineWithoutBuildSuffix) {
    struct Case {
        const char* manifest;
        const char* expected;
    };
    // The key is matched by case and with its colon directly after it, though blanks may stand
    // before it. The cut is at the first plus sign, so "1.0+2+3" gives "v1.0", and blanks are
    // trimmed after the cut, so "1.0 + 2" gives the same.
    const Case cases[] = {
        {"name: velmar\nversion: 3.0.21+2209\n", "v3.0.21"},
        {"version: 1.2.3\n", "v1.2.3"},
        {"version: 1.2.3", "v1.2.3"},                    // last line without LF
        {"version: +2209\nversion: 4.5.6\n", "v4.5.6"},  // only a build number: skipped
        {"version:\nversion:   \nversion: 7\n", "v7"},
        {"  version: 2.0.0+1\n", "v2.0.0"},
        {"Version: 9.9.9\n", "v0.1.0"},
        {"VERSION: 9.9.9\nversion: 1.0\n", "v1.0"},
        {"name: x\r\nversion: 5.0.0+abc\r\n", "v5.0.0"},
        {"version:8.1\n", "v8.1"},
        {"version : 1.0\n", "v0.1.0"},  // not exactly "version:"
        {"# version: 1.0\n", "v0.1.0"},
        {"version: 1.0 + 2\n", "v1.0"},
        {"version: 1.0+2+3\n", "v1.0"},
        {"version: \xE3\x80\x80"
         "6.0\xC2\xA0+1\n",
         "v6.0"},                                            // ideographic space, NBSP
        {"\xE2\x80\x83version: 2.1\xE2\x80\x83\n", "v2.1"},  // em spaces around the line
        {"version: \xC3\xA9t\xC3\xA9\n", "v\xC3\xA9t\xC3\xA9"},
        {"", "v0.1.0"},
        {"name: velmar\ndescription: none\n", "v0.1.0"},
        {"\n\n\n", "v0.1.0"},
        {"version: 1.0\nversion: 2.0\n", "v1.0"},
        {"version: \xFF\n", "v\xFF"},  // ill-formed bytes are kept, not trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_from_manifest(c.manifest), c.expected) << c.manifest;
    }
}

}  // namespace
}  // namespace quenlet::install
