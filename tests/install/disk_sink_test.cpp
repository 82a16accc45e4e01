// The disk sink's undo after a failed extraction: files go, folders go only
// when empty, and what is not there is no error.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "install/disk_sink.h"
#include "install/win_test_support.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

TEST(DiskSink, RemovesFilesAndOnlyEmptyFolders) {
    test::TempFolder dest(L"disk-sink");
    DiskSink sink(dest.path());
    ASSERT_TRUE(sink.create_directory("Release/kept/inner").has_value());
    for (const char* path : {"Release/a.bin", "Release/kept/b.bin"}) {
        auto writer = sink.open_file(path);
        ASSERT_TRUE(writer.has_value()) << writer.error();
        ASSERT_TRUE((*writer)->finish().has_value());
    }
    struct Case {
        const char* path;
        bool directory;
        bool remains;  // afterwards
    };
    const Case cases[] = {
        {"Release/a.bin", false, false},
        {"Release/a.bin", false, false},  // already gone
        {"Release/missing/c.bin", false, false},
        {"Release/kept/inner", true, false},
        {"Release/kept", true, true},  // still holds b.bin
        {"Release/never", true, false},
    };
    for (const Case& c : cases) {
        const auto r = c.directory ? sink.remove_empty_directory(c.path) : sink.remove_file(c.path);
        EXPECT_TRUE(r.has_value()) << c.path << ": " << r.error();
        std::wstring full = dest.path() + L"\\" + platform::widen(c.path);
        std::replace(full.begin(), full.end(), L'/', L'\\');
        EXPECT_EQ(test::exists(full), c.remains) << c.path;
    }
    EXPECT_TRUE(test::exists(dest / L"Release\\kept\\b.bin"));
}

// What the reader asks before a parallel run, so that its undo after a
// failure spares whatever the destination held before it started.
TEST(DiskSink, TellsWhatTheDestinationHoldsAlready) {
    test::TempFolder dest(L"disk-sink");
    DiskSink sink(dest.path());
    ASSERT_TRUE(sink.create_directory("Release/data").has_value());
    auto writer = sink.open_file("Release/a.bin");
    ASSERT_TRUE(writer.has_value()) << writer.error();
    ASSERT_TRUE((*writer)->finish().has_value());
    for (const char* there : {"Release", "Release/data", "Release/a.bin"})
        EXPECT_TRUE(sink.exists(there)) << there;
    for (const char* absent : {"Release/b.bin", "Release/missing/c.bin", "Other"})
        EXPECT_FALSE(sink.exists(absent)) << absent;
}

}  // namespace
}  // namespace quenlet::install
