// payload-check over archives the installer could not install: each is
// refused with its reason, and a good payload passes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "codec_sevenz/archive_fixture.h"

namespace quenlet::codec::test {
namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome check(const fs::path& archive) {
    const std::string command = std::string(PAYLOAD_CHECK) + " " + quote(archive) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(PayloadCheck, RefusesEachBadPayloadWithItsReason) {
    TempFolder dir;
    auto tree = [&](const std::string& name) { return dir.path() / name; };
    write_file(tree("good") / "Release" / "velmar.exe", read_file("/bin/ls"));
    write_file(tree("good") / "Release" / "data" / "a.txt", {'a', 'b', 'c'});
    write_file(tree("outside") / "Release" / "velmar.exe", {'x'});
    write_file(tree("outside") / "readme.txt", {'r'});
    write_file(tree("no-main") / "Release" / "velmar2.exe", {'x'});
    fs::create_directories(tree("main-is-folder") / "Release" / "velmar.exe");
    for (const char* name : {"case", "umlaut", "file-folder"})
        write_file(tree(name) / "Release" / "velmar.exe", {'x'});
    write_file(tree("case") / "Release" / "A", {'1'});
    write_file(tree("case") / "Release" / "a", {'2'});
    write_file(tree("umlaut") / "Release" / "\xc3\x84.txt", {'1'});
    write_file(tree("umlaut") / "Release" / "\xc3\xa4.txt", {'2'});
    write_file(tree("file-folder") / "Release" / "sub", {'f'});
    write_file(tree("file-folder") / "Release" / "sux" / "x", {'x'});
    write_file(tree("main-is-folder") / "Release" / "a.txt", {'a'});
    write_file(tree("link") / "Release" / "velmar.exe", {'x'});
    fs::create_symlink("velmar.exe", tree("link") / "Release" / "velmar.lnk");

    auto pack = [&](const std::string& from, const std::string& name, const std::string& switches) {
        const fs::path archive = dir.path() / name;
        EXPECT_EQ(run("cd " + quote(tree(from)) + " && 7zz a -t7z -bd -y " + switches + " " +
                      quote(archive) + " *"),
                  0);
        return archive;
    };
    auto changed = [&](const fs::path& archive, const std::string& name, auto&& change) {
        auto bytes = read_file(archive);
        change(bytes);
        const fs::path out = dir.path() / name;
        write_file(out, bytes);
        return out;
    };

    const fs::path good = pack("good", "good.7z", "");
    const fs::path plain = pack("good", "plain.7z", "-mhc=off -m0=Copy");
    const std::pair<fs::path, std::string> cases[] = {
        {pack("good", "ppmd.7z", "-m0=PPMd"), "unsupported compression method PPMd (030401)"},
        {pack("good", "aes.7z", "-pSecret"), "password required: the archive is encrypted"},
        {changed(plain, "unsafe.7z",
                 [](auto& b) { rename_entry(b, "Release/data", "Release/..\\."); }),
         "unsafe path in archive: 'Release/..\\."},
        {changed(plain, "wildcard.7z",
                 [](auto& b) { rename_entry(b, "Release/data/a.txt", "Release/data/?.txt"); }),
         "unsafe path in archive: 'Release/data/?.txt' ('?' is not allowed in a Windows name)"},
        {pack("link", "link.7z", "-snl"),
         "unsupported entry type in archive: 'Release/velmar.lnk' (symbolic link)"},
        {pack("outside", "outside.7z", ""), "entry outside Release/: 'readme.txt'"},
        {changed(plain, "renamed.7z",
                 [](auto& b) { rename_entry(b, "Release/velmar.exe", "Release/velmar.exf"); }),
         "Release/velmar.exe is missing"},
        {pack("no-main", "no-main.7z", ""), "Release/velmar.exe is missing"},
        {pack("main-is-folder", "main-is-folder.7z", ""), "Release/velmar.exe is missing"},
        {changed(plain, "damaged.7z", [](auto& b) { b[40] ^= 0x10; }),
         "checksum mismatch in 'Release/"},
        {changed(good, "truncated.7z", [](auto& b) { b.resize(b.size() / 2); }),
         "archive is truncated"},
        {dir.path() / "missing.7z", "cannot open the file"},
        {pack("case", "case.7z", ""), "entries collide on Windows: 'Release/A' and 'Release/a'"},
        {pack("umlaut", "umlaut.7z", "-ms=off"),
         "entries collide on Windows: 'Release/\xc3\x84.txt' and 'Release/\xc3\xa4.txt'"},
        {changed(pack("file-folder", "file-folder-plain.7z", "-mhc=off -m0=Copy"), "file-folder.7z",
                 [](auto& b) { rename_entry(b, "Release/sux", "Release/sub"); }),
         "entries collide on Windows: 'Release/sub' (folder) and 'Release/sub'"},
    };

    const Outcome ok = check(good);
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_EQ(ok.output, "");
    for (const auto& [archive, reason] : cases) {
        const Outcome r = check(archive);
        EXPECT_EQ(r.status, 1) << archive << ": " << r.output;
        EXPECT_TRUE(r.output.starts_with("payload check: " + archive.string() + ": " + reason))
            << archive << ": " << r.output;
    }
}

}  // namespace
}  // namespace quenlet::codec::test
