#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include "install/shell_link.h"
#include "install/shell_link_format.h"
#include "install/win_test_support.h"
#include "platform/error_text.h"
#include "platform/wide.h"

namespace quenlet::install {
namespace {

std::u16string u16(const std::wstring& s) {
    return std::u16string(s.begin(), s.end());
}

struct ReadBack {
    std::wstring path;
    std::wstring working_dir;
};

// What the system's own shell-link object makes of a saved link. (Wine 8
// reads names of file-system items only from its own older extension-block
// layout, not from the version-9 block Windows writes, so the ID list is
// checked by lnkinfo instead; Wine finds the target through the relative path
// and working folder.)
ReadBack read_with_shell(const std::wstring& link_path) {
    ReadBack out;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return out;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            if (SUCCEEDED(file->Load(link_path.c_str(), STGM_READ))) {
                wchar_t buffer[1024] = {};
                if (link->GetPath(buffer, 1024, nullptr, 0) == S_OK) out.path = buffer;
                buffer[0] = 0;
                if (SUCCEEDED(link->GetWorkingDirectory(buffer, 1024))) out.working_dir = buffer;
            }
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return out;
}

TEST(ShellLink, PreparedFromTheDiskAndSavedWhole) {
    test::TempFolder temp(L"link");
    const std::wstring release = temp / L"Release";
    ASSERT_TRUE(CreateDirectoryW(release.c_str(), nullptr));
    test::write_bytes(release + L"\\Velmar.exe", std::string(1234, 'x'));

    // Exact spelling, then another letter case: RELATIVE_PATH always takes the
    // disk's spelling, everything else the caller's.
    for (const std::wstring& target : {release + L"\\Velmar.exe", release + L"\\velmar.EXE"}) {
        const auto link = prepare_shell_link(target);
        ASSERT_TRUE(link) << link.error();
        EXPECT_EQ(link->bytes, shell_link_bytes({u16(target), false, 1234, u"Velmar.exe"}));

        const std::wstring link_path = temp / L"Lumora.lnk";
        test::write_bytes(link_path, std::string(5000, 'o'));  // longer than the link
        ASSERT_TRUE(save_shell_link(*link, link_path));
        EXPECT_EQ(test::read_bytes(link_path), link->bytes);

        const ReadBack shell = read_with_shell(link_path);
        EXPECT_EQ(CompareStringOrdinal(shell.path.c_str(), -1, target.c_str(), -1, TRUE),
                  CSTR_EQUAL)
            << platform::narrow(shell.path);
        EXPECT_EQ(shell.working_dir, release);
    }
}

TEST(ShellLink, FolderTargetGivesTheHeaderOnlyForm) {
    test::TempFolder temp(L"folder");
    const auto link = prepare_shell_link(temp.path());
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ(link->bytes, shell_link_bytes({u16(temp.path()), true, 0, u""}));
    EXPECT_EQ(link->bytes.size(), 80u);
}

TEST(ShellLink, FailuresCarryIoAndTheSystemText) {
    test::TempFolder temp(L"fail");
    auto link = prepare_shell_link(temp / L"missing.exe");
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), "io:" + platform::system_error_text(ERROR_FILE_NOT_FOUND));
    link = prepare_shell_link(temp / L"no folder\\missing.exe");
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), "io:" + platform::system_error_text(ERROR_PATH_NOT_FOUND));

    // Saving never creates the folder.
    test::write_bytes(temp / L"t.exe", "t");
    const auto good = prepare_shell_link(temp / L"t.exe");
    ASSERT_TRUE(good);
    const auto saved = save_shell_link(*good, temp / L"no folder\\Lumora.lnk");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "io:" + platform::system_error_text(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(test::exists(temp / L"no folder"));
}

}  // namespace
}  // namespace quenlet::install
