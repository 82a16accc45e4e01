// The Win32 wrappers against the real (Wine) system.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/error_text.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/log_file.h"
#include "platform/own_names.h"
#include "platform/process.h"
#include "platform/retry.h"
#include "platform/run_log.h"
#include "platform/system.h"
#include "platform/wide.h"
#include "test_support/temp_folder.h"

namespace quenlet::platform {
namespace {

TEST(Win32ErrorText, SystemMessageWithCode) {
    const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    EXPECT_GT(text.size(), std::string_view(" (os error 2)").size());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text[text.size() - std::string_view(" (os error 2)").size() - 1], ' ');
}

TEST(Win32Files, WriteReadCreateRemove) {
    test_support::TempFolder temp;
    const std::wstring deep = temp.path() + L"\\a b\\ü\\c";
    ASSERT_TRUE(create_directories(deep));
    ASSERT_TRUE(create_directories(deep));  // existing folder: success
    EXPECT_TRUE(is_directory(deep));

    const std::wstring file = deep + L"\\f.txt";
    ASSERT_TRUE(write_file(file, "longer old content"));
    ASSERT_TRUE(write_file(file, "new"));  // truncates, no tail
    EXPECT_EQ(read_file(file).value(), "new");

    // A file where a folder should be.
    const auto blocked = create_directories(file + L"\\sub");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().code, 0u);

    ASSERT_TRUE(write_file(temp.path() + L"\\a b\\top.bin", std::string("\0\1", 2)));
    ASSERT_TRUE(remove_tree(temp.path() + L"\\a b"));
    EXPECT_FALSE(path_exists(temp.path() + L"\\a b"));
    EXPECT_FALSE(remove_tree(temp.path() + L"\\missing"));
    EXPECT_FALSE(read_file(temp.path() + L"\\missing").has_value());
}

TEST(Win32Files, AbsolutePath) {
    const auto absolute = absolute_path(L"rel\\x");
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->substr(1, 2), L":\\");
    EXPECT_TRUE(absolute->ends_with(L"\\rel\\x"));
}

TEST(Win32System, KnownFolderAndEnvironment) {
    const auto local = known_folder_path(FOLDERID_LocalAppData);
    ASSERT_TRUE(local);
    EXPECT_TRUE(is_directory(*local));

    SetEnvironmentVariableW(L"QUENLET_TEST_VAR", L"värde");
    EXPECT_EQ(read_environment(L"QUENLET_TEST_VAR").value(), L"värde");
    SetEnvironmentVariableW(L"QUENLET_TEST_VAR", nullptr);
    EXPECT_FALSE(read_environment(L"QUENLET_TEST_VAR").has_value());
}

// A write that fails halfway, or a replace that cannot happen, leaves the old
// file byte for byte and no temporary file beside it.
TEST(Win32Files, FailedWriteKeepsTheOldFile) {
    test_support::TempFolder temp;
    const std::wstring file = temp.path() + L"\\record.json";
    ASSERT_TRUE(write_file(file, "old record"));
    const auto only_the_file = [&] {
        return folder_names(temp.path()) == std::vector<std::wstring>{L"record.json"};
    };

    const auto disk_full = [](void* handle, const char* data, uint32_t size, uint32_t* written) {
        // Half of the first chunk lands, then the disk is full.
        DWORD done = 0;
        WriteFile(handle, data, size / 2, &done, nullptr);
        *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return false;
    };
    const auto failed = write_file_with(file, "a new and longer record", disk_full);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, static_cast<uint32_t>(ERROR_DISK_FULL));
    EXPECT_EQ(read_file(file).value(), "old record");
    EXPECT_TRUE(only_the_file());

    {
        // Held open without delete sharing for good: the replace itself
        // fails once the (here short) wait is up.
        const RetryTiming before = retry_timing();
        set_retry_timing({.first_pause_ms = 10,
                          .longest_pause_ms = 20,
                          .give_up_after_ms = 100,
                          .sleep = {},
                          .now_ms = {}});
        UniqueHandle reader(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(reader);
        EXPECT_FALSE(write_file(file, "a new and longer record"));
        set_retry_timing(before);
    }
    EXPECT_EQ(read_file(file).value(), "old record");
    EXPECT_TRUE(only_the_file());

    ASSERT_TRUE(write_file(file, "new"));
    EXPECT_EQ(read_file(file).value(), "new");
    EXPECT_TRUE(only_the_file());
}

// What a killed write left beside the file (its hidden scratch folder,
// marked for that file) goes with the next write of the same file; names
// that only look alike, another file's scratch folders, and the temporary
// names earlier versions used, stay: they may be the user's.
TEST(Win32Files, NextWriteRemovesOnlyItsOwnMarkedLeftOvers) {
    test_support::TempFolder temp;
    const std::wstring folder = temp.path();
    const std::wstring file = folder + L"\\Lumora.lnk";
    const std::wstring stale[] = {own_name(L"Lumora.lnk", kScratchKind, 1),
                                  own_name(L"lumora.LNK", kScratchKind, 0xfffffff0)};
    for (const std::wstring& name : stale) {
        ASSERT_TRUE(create_hidden_folder(folder + L"\\" + name));
        ASSERT_TRUE(write_file(folder + L"\\" + name + L"\\Lumora.lnk", "half"));
    }
    const std::wstring kept_files[] = {
        L"Lumora.lnk.quenlet-32-1.tmp", L"Lumora.lnk.32-2.tmp", L"Lumora.lnk.backup.tmp",
        own_name(L"Other.lnk", kScratchKind, 1), own_name(L"Lumora.lnk", L"old", 1)};
    for (const std::wstring& name : kept_files)
        ASSERT_TRUE(write_file(folder + L"\\" + name, "mine"));
    const std::wstring kept_folder = L"Lumora.lnk.quenlet-0123456789abcdef";
    ASSERT_TRUE(create_directories(folder + L"\\" + kept_folder));

    ASSERT_TRUE(write_file(file, "link"));
    EXPECT_EQ(read_file(file).value(), "link");
    // The file never had the scratch folder's hidden attribute.
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    for (const std::wstring& name : stale) EXPECT_FALSE(path_exists(folder + L"\\" + name));
    for (const std::wstring& name : kept_files)
        EXPECT_EQ(read_file(folder + L"\\" + name).value(), "mine");
    EXPECT_TRUE(is_directory(folder + L"\\" + kept_folder));
    // Nothing of the write itself is left.
    auto names = folder_names(folder).value();
    EXPECT_EQ(names.size(), 1 + std::size(kept_files) + 1);
}

// A folder made hidden is hidden from its first moment; its name taken
// fails with "exists".
TEST(Win32Files, HiddenFolder) {
    test_support::TempFolder temp;
    const std::wstring folder = temp.path() + L"\\x y";
    ASSERT_TRUE(create_hidden_folder(folder));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    const auto again = create_hidden_folder(folder);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(set_hidden(folder, false));
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// The wait for a passing hold, on a clock of the test's own: pauses double up
// to the longest, no try starts after the limit, and only holds are waited
// for (access denied unless it is known to last).
TEST(Win32Retry, BoundedBackoffOnPassingHoldsOnly) {
    const RetryTiming before = retry_timing();
    uint64_t now = 0;
    std::vector<uint32_t> pauses;
    set_retry_timing({.first_pause_ms = 25,
                      .longest_pause_ms = 100,
                      .give_up_after_ms = 400,
                      .sleep = [&](uint32_t ms) { pauses.push_back(ms), now += ms; },
                      .now_ms = [&] { return now; }});
    struct Case {
        uint32_t code;
        int failures;  // before success; -1: never
        bool permanent;
        bool ok;
        std::vector<uint32_t> pauses;
    };
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, 3, false, true, {25, 50, 100}},
        {ERROR_LOCK_VIOLATION, 1, false, true, {25}},
        {ERROR_ACCESS_DENIED, 2, false, true, {25, 50}},
        // A hold that stays: 25+50+100+100+100 = 375, then the last 25.
        {ERROR_SHARING_VIOLATION, -1, false, false, {25, 50, 100, 100, 100, 25}},
        {ERROR_ACCESS_DENIED, -1, true, false, {}},
        {ERROR_FILE_NOT_FOUND, -1, false, false, {}},
        {ERROR_DISK_FULL, -1, false, false, {}},
    };
    for (const Case& c : cases) {
        now = 0;
        pauses.clear();
        int tries = 0;
        const auto result = retrying(
            [&]() -> std::expected<void, OsError> {
                if (c.failures >= 0 && tries >= c.failures) return {};
                ++tries;
                return std::unexpected(OsError{c.code});
            },
            [&] { return c.permanent; });
        EXPECT_EQ(result.has_value(), c.ok) << c.code;
        if (!result) {
            EXPECT_EQ(result.error().code, c.code);
        }
        EXPECT_EQ(pauses, c.pauses) << c.code;
        EXPECT_LE(now, 400u);
    }
    set_retry_timing(before);
}

// What the run log hears of the retrying layer: each pause with the error
// before it, and how the tries ended once there were pauses.
TEST(Win32Retry, TheRunLogHearsEachPauseAndTheEnd) {
    const RetryTiming before = retry_timing();
    uint64_t now = 0;
    set_retry_timing({.first_pause_ms = 25,
                      .longest_pause_ms = 100,
                      .give_up_after_ms = 400,
                      .sleep = [&](uint32_t ms) { now += ms; },
                      .now_ms = [&] { return now; }});
    std::string lines;
    RunLog log([&lines](std::string_view line) { lines += line; },
               [] { return LocalTime{2025, 1, 1, 0, 0, 0, 0}; }, [] { return uint64_t{0}; });
    set_retry_observer(retry_recorder(log));
    const auto expect = [&](int failures, uint32_t code, const std::vector<std::string>& expected) {
        now = 0;
        lines.clear();
        int tries = 0;
        (void)retrying([&]() -> std::expected<void, OsError> {
            if (failures >= 0 && tries >= failures) return {};
            ++tries;
            return std::unexpected(OsError{code});
        });
        std::string joined;
        for (const std::string& line : expected)
            joined += "2025-01-01 00:00:00.000 " + line + "\r\n";
        EXPECT_EQ(lines, joined) << failures << " " << code;
    };
    const std::string sharing = system_error_text(ERROR_SHARING_VIOLATION);
    expect(0, ERROR_SHARING_VIOLATION, {});
    expect(-1, ERROR_FILE_NOT_FOUND, {});
    expect(2, ERROR_SHARING_VIOLATION,
           {"retrying: attempt 1 met " + sharing + "; waiting 25 ms (0 ms so far)",
            "retrying: attempt 2 met " + sharing + "; waiting 50 ms (25 ms so far)",
            "retrying: attempt 3 succeeded after 75 ms"});
    // A hold that stays: six pauses, then the seventh try is the last.
    std::vector<std::string> gave_up;
    uint64_t waited = 0;
    for (uint32_t pause : {25u, 50u, 100u, 100u, 100u, 25u}) {
        gave_up.push_back("retrying: attempt " + std::to_string(gave_up.size() + 1) + " met " +
                          sharing + "; waiting " + std::to_string(pause) + " ms (" +
                          std::to_string(waited) + " ms so far)");
        waited += pause;
    }
    gave_up.push_back("retrying: gave up after attempt 7 and 400 ms: " + sharing);
    expect(-1, ERROR_SHARING_VIOLATION, gave_up);
    set_retry_observer({});
    set_retry_timing(before);
}

TEST(Win32Process, CapturesBothStreamsAndExitCode) {
    const std::wstring args[] = {L"/c", L"echo out& echo err 1>&2& exit 3"};
    const auto result = run_captured(system_program(L"cmd.exe"), args, 60000);
    ASSERT_TRUE(result);
    EXPECT_NE(result->standard_output.find("out"), std::string::npos);
    EXPECT_EQ(result->standard_output.find("err"), std::string::npos);
    EXPECT_NE(result->standard_error.find("err"), std::string::npos);
    EXPECT_EQ(result->exit_code, 3u);

    const auto missing = run_captured(L"C:\\no\\such\\program.exe", {}, 60000);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().code, 0u);
}

}  // namespace
}  // namespace quenlet::platform
