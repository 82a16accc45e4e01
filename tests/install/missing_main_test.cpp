// The installer built with a payload that lacks Release/velmar.exe.
#include <gtest/gtest.h>

#include "install/pipeline.h"
#include "install/win_test_support.h"
#include "platform/text.h"

namespace quenlet::install {
namespace {

TEST(Pipeline, MissingMainExecutableStopsBeforeTheScript) {
    test::TempFolder temp(L"no main");
    test::TempKey key(L"no main");
    const std::wstring install_folder = temp / L"lumora";
    const auto result =
        install_with(platform::narrow(temp.path()), InstallSettings{key.path(), {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "安装完成但未找到主程序: " +
                                  platform::narrow(install_folder + L"\\Release\\velmar.exe"));
    EXPECT_TRUE(test::exists(install_folder + L"\\Release\\core.dll"));  // unpacked
    EXPECT_FALSE(test::exists(install_folder + L"\\uninstall.bat"));
    EXPECT_TRUE(test::value_names(key.path()).empty());
}

}  // namespace
}  // namespace quenlet::install
