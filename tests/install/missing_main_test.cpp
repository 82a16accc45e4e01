// The installer built with a payload that lacks Release/velmar.exe.
#include <gtest/gtest.h>

#include "install/pipeline.h"
#include "install/win_test_support.h"
#include "platform/fs.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

TEST(Pipeline, MissingMainExecutableStopsBeforeTheScript) {
    test::TempFolder temp(L"no main");
    test::TempKey key(L"no main");
    const std::wstring install_folder = temp / L"lumora";
    // An earlier installation stays as it was: the tree without its main
    // executable is never swapped in, and its staging folder goes.
    ASSERT_TRUE(platform::create_directories(install_folder + L"\\Release"));
    test::write_bytes(install_folder + L"\\Release\\velmar.exe", "old");
    ASSERT_TRUE(test::exists(install_folder + L"\\Release\\velmar.exe"));
    const auto result =
        install_with(platform::narrow(temp.path()), InstallSettings{key.path(), {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "安装完成但未找到主程序: " +
                                  platform::narrow(install_folder + L"\\Release\\velmar.exe"));
    EXPECT_EQ(test::read_bytes(install_folder + L"\\Release\\velmar.exe"), "old");
    EXPECT_FALSE(test::exists(install_folder + L"\\Release\\core.dll"));
    const auto names = platform::folder_names(install_folder);
    EXPECT_EQ(names.value_or(std::vector<std::wstring>{}), std::vector<std::wstring>{L"Release"});
    EXPECT_FALSE(test::exists(install_folder + L"\\uninstall.bat"));
    EXPECT_TRUE(test::value_names(key.path()).empty());
}

}  // namespace
}  // namespace quenlet::install
