// The shared temporary folder: its clean-up stays inside the folder.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/fs.h"
#include "platform/system.h"
#else
#include <filesystem>
#include <fstream>
#endif

#include "test_support/temp_folder.h"

namespace quenlet::test_support {
namespace {

// A link or junction inside a test's folder goes with the folder as a link:
// the folder it points to, outside, keeps everything in it.
#ifdef _WIN32
TEST(TempFolder, CleanUpRemovesALinkNotWhatItPointsTo) {
    const std::wstring scratch = platform::read_environment(L"QUENLET_LINK_SCRATCH").value_or(L"");
    ASSERT_FALSE(scratch.empty()) << "run through link_check.sh";
    const std::wstring keep = scratch + L"\\outside\\keep.txt";
    ASSERT_EQ(platform::read_file(keep).value_or(""), "keep\n");
    std::wstring folder;
    {
        TempFolder temp;
        folder = temp.path();
        const std::wstring holder = folder + L"\\holder";
        ASSERT_TRUE(MoveFileW((scratch + L"\\holder").c_str(), holder.c_str())) << GetLastError();
        ASSERT_TRUE(platform::is_link(holder + L"\\link"));
        ASSERT_EQ(platform::read_file(holder + L"\\link\\keep.txt").value_or(""), "keep\n");
    }
    EXPECT_EQ(platform::read_file(keep).value_or("(gone)"), "keep\n");
    // Windows removes the link and then the folder. Wine cannot remove a Unix
    // link to a folder that is not empty (error 145), so here the folder stays
    // with the link in it: it goes back to the scratch folder, which
    // link_check.sh removes without following links.
    if (platform::path_exists(folder)) {
        EXPECT_TRUE(MoveFileW(folder.c_str(), (scratch + L"\\left").c_str())) << GetLastError();
    }
}
#else
TEST(TempFolder, CleanUpRemovesALinkNotWhatItPointsTo) {
    namespace fs = std::filesystem;
    TempFolder outside("outside");
    std::ofstream(outside / "keep.txt") << "keep\n";
    fs::path folder;
    {
        TempFolder temp;
        folder = temp.path();
        fs::create_directories(temp / "holder");
        fs::create_directory_symlink(outside.path(), temp / "holder" / "link");
        ASSERT_TRUE(fs::exists(temp / "holder" / "link" / "keep.txt"));
    }
    EXPECT_FALSE(fs::exists(folder));
    std::string line;
    std::getline(std::ifstream(outside / "keep.txt"), line);
    EXPECT_EQ(line, "keep");
}
#endif

}  // namespace
}  // namespace quenlet::test_support
