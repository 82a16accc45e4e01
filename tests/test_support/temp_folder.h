// A fresh folder of one test's own under the system's temporary folder,
// removed with everything in it when the object goes. The clean-up removes a
// link or junction inside as a link and never follows it out of the folder.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "platform/path.h"

namespace quenlet::test_support {

// Its name holds `tag`, spaces, a percent sign and, unless `ascii` is set,
// non-ASCII characters, as users' folder names do.
class TempFolder {
  public:
    explicit TempFolder(std::wstring_view tag = L"test", bool ascii = false) {
        static std::atomic<unsigned> counter{0};
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        path_ = platform::join_path(
            std::wstring_view(temp, length),
            (ascii ? L"quenlet 100% " : L"quenlet \u6d4b\u8bd5 100% ") + std::wstring(tag) + L" " +
                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) +
                L"-" + std::to_wstring(counter++));
        (void)platform::create_directories(path_);
    }
    // Best effort: a test may leave read-only files or open handles behind.
    ~TempFolder() { (void)platform::remove_tree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(std::wstring_view name) const {
        return platform::join_path(path_, name);
    }

  private:
    std::wstring path_;
};

}  // namespace quenlet::test_support

#else

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quenlet::test_support {

class TempFolder {
  public:
    explicit TempFolder(const std::string& tag = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("quenlet-" + tag + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // remove_all removes a symbolic link itself, not what it points to.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace quenlet::test_support

#endif
