/*
 * Implements the helpers that let installer tests touch the real registry, environment and files.
 * TempKey and ScopedEnvironment undo their change in the destructor, so a test that returns early
 * still cleans up. The readers report failure through their result, as a marker text, an empty
 * optional or an empty list, and leave the verdict to the test.
 */
#include "install/win_test_support.h"

#include <atomic>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"

namespace quenlet::install::test {
namespace {

// The process id separates test programs running together, the tick count separates runs that get
// the same id, and the counter separates calls within one tick.
std::wstring unique_suffix() {
    static std::atomic<unsigned> counter{0};
    return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) +
           L"-" + std::to_wstring(counter++);
}

}  // namespace

TempKey::TempKey(std::wstring_view tag)
    : path_(L"Software\\QuenletTests\\" + std::wstring(tag) + L" " + unique_suffix()) {}

// Removes this key and what is below it; the shared parent QuenletTests stays, as other tests may
// be using it.
TempKey::~TempKey() {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

std::string read_bytes(const std::wstring& path) {
    auto bytes = platform::read_file(path);
    return bytes ? *bytes : std::string("<unreadable>");
}

void write_bytes(const std::wstring& path, std::string_view bytes) {
    (void)platform::write_file(path, bytes);
}

bool exists(const std::wstring& path) {
    return platform::path_exists(path);
}

std::optional<RegistryValue> read_value(const std::wstring& key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and only learns the size. RRF_NOEXPAND returns a
    // REG_EXPAND_SZ value as stored, with its %NAME% parts intact.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                     nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::string data(size, '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                     data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second call sets size to the bytes it really copied, which can be fewer than the first
    // call announced.
    data.resize(size);
    return RegistryValue{type, data};
}

std::vector<std::wstring> value_names(const std::wstring& key) {
    std::vector<std::wstring> out;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Goes in as the buffer's capacity and comes back as the name's length without the NUL, so
        // it must be set again for each value.
        DWORD length = 256;
        if (RegEnumValueW(k, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, length);
    }
    RegCloseKey(k);
    return out;
}

// Low byte first: "A" (0x0041) becomes the bytes 41 00, and the end mark is two zero bytes.
std::string reg_sz(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    out.append(2, '\0');
    return out;
}

// The old value is read in the initializer list, before the body overwrites it.
ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const wchar_t* value)
    : name_(name), previous_(platform::read_environment(name)) {
    SetEnvironmentVariableW(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    // A null value removes the variable, so one that did not exist before is gone again and not
    // left empty.
    SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

}  // namespace quenlet::install::test
