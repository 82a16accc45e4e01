// The bytes of a Windows shell link (.lnk, MS-SHLLINK) that starts one file:
// header, target ID list built from the caller's path text, relative path and
// working folder. Portable: the Win32 side supplies what it read from disk.
#pragma once

#include <cstdint>
#include <string>

namespace quenlet::install {

struct LinkTarget {
    // The target as the caller spelled it, e.g. u"C:\\Apps\\lumora\\Release\\velmar.exe".
    std::u16string path_text;
    bool is_directory = false;
    uint64_t size = 0;
    // File name of the fully resolved target, spelled as the file system spells it.
    std::u16string resolved_name;
};

// A folder target gives the header-only form.
std::string shell_link_bytes(const LinkTarget& target);

}  // namespace quenlet::install
