// The install-record commands through the real local application-data folder.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include "control/install_record.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/wide.h"

namespace quenlet::control {
namespace {

// Runs save_install_path and get_default_install_path on the one record file in the user's Local
// AppData folder. That file is deleted before and after each test, so no test sees another's
// record, and one that was there earlier is gone. Some tests save through the command and read the
// file back; others plant text or a folder in its place to see how the commands cope. As the path
// is fixed, these tests must not run side by side.
class InstallRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = platform::known_folder_path(FOLDERID_LocalAppData).value();
        record_ = platform::join_path(folder_, L"lumora-install-log.json");
        clear();
    }
    void TearDown() override { clear(); }
    void clear() {
        // DeleteFileW refuses a read-only file, so the attribute goes first. Both results are
        // ignored because a missing record is the usual case.
        SetFileAttributesW(record_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(record_.c_str());
    }
    std::string record_text() { return platform::read_file(record_).value(); }

    std::wstring folder_;
    std::wstring record_;
};

TEST_F(InstallRecord, FirstRunProposesLocalAppData) {
    EXPECT_EQ(get_default_install_path(), platform::narrow(folder_));
}

TEST_F(InstallRecord, RoundTripsExactText) {
    // Each path replaces the one saved before it. Quotes, a trailing backslash and a relative path
    // come back unchanged: saving does not judge whether the path is usable.
    const std::string paths[] = {"D:\\Apps", "C:\\用户 文件\\\"引号\"\\路径\\", "relative\\dir"};
    for (const auto& path : paths) {
        ASSERT_EQ(save_install_path(path).value(), "安装路径已保存");
        EXPECT_EQ(get_default_install_path(), path);
    }
    ASSERT_TRUE(save_install_path("D:\\Apps"));
    EXPECT_EQ(record_text(), "{\n  \"install_path\": \"D:\\\\Apps\"\n}");
    ASSERT_TRUE(save_install_path("C:\\用户"));
    EXPECT_EQ(record_text(), "{\n  \"install_path\": \"C:\\\\用户\"\n}");
}

TEST_F(InstallRecord, UnusableRecordsFallBackSilently) {
    const std::string bad[] = {
        "{\n  \"install_path\": \"\"\n}",
        "\xEF\xBB\xBF{\"install_path\": \"D:\\\\Apps\"}",
        "{\"install_path\": \"D:\\\\Apps\"} trailing",
        "\xFF\xFE{\x00",
        "{\"install_path\": \"a\", \"install_path\": \"b\"}",
    };
    for (const auto& text : bad) {
        ASSERT_TRUE(platform::write_file(record_, text));
        // The fallback is an ordinary value, so the caller gets no sign that a record was there
        // and was rejected.
        EXPECT_EQ(get_default_install_path(), platform::narrow(folder_)) << text;
    }
    // A recorded folder that does not exist is still proposed.
    ASSERT_TRUE(platform::write_file(record_, "{\"install_path\": \"Q:\\\\gone\", \"x\": 1}"));
    EXPECT_EQ(get_default_install_path(), "Q:\\gone");
}

TEST_F(InstallRecord, WriteFailureCarriesSystemText) {
    // A folder in the record's place cannot be opened as a file.
    ASSERT_TRUE(CreateDirectoryW(record_.c_str(), nullptr));
    const auto result = save_install_path("E:\\Other");
    // Removed before the checks: a failing ASSERT leaves the test at once, and the DeleteFileW in
    // clear() cannot remove a folder, which would then block the record for later tests.
    RemoveDirectoryW(record_.c_str());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("写入文件失败: ")) << result.error();
    // Error 5 is Windows' access denied. The system's own wording before it is left open.
    EXPECT_TRUE(result.error().ends_with(" (os error 5)")) << result.error();
}

}  // namespace
}  // namespace quenlet::control
