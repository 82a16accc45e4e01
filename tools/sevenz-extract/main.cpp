// sevenz-extract [--no-threads] ARCHIVE DESTINATION: extracts with our reader;
// prints the error and exits with 1 on failure.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "codec/sevenz/sevenz.h"
#include "posix_sink.h"

int main(int argc, char** argv) {
    bool threads = true;
    if (argc == 4 && std::strcmp(argv[1], "--no-threads") == 0) {
        threads = false;
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: sevenz-extract [--no-threads] ARCHIVE DESTINATION\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::fprintf(stderr, "sevenz-extract: cannot open '%s': %s\n", argv[1],
                     std::strerror(errno));
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    const void* map = nullptr;
    if (size != 0) {
        map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            std::fprintf(stderr, "sevenz-extract: cannot map '%s': %s\n", argv[1],
                         std::strerror(errno));
            return 1;
        }
    }
    ::close(fd);
    quenlet::tools::PosixSink sink(argv[2]);
    quenlet::codec::ExtractOptions options;
    options.parallel = threads;
    // Packed data is read once, front to back: let go of pages behind the
    // decoder so the mapping does not add the whole archive to our footprint.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    options.release_input = [page](std::span<const std::uint8_t> done) {
        const auto begin = (reinterpret_cast<std::uintptr_t>(done.data()) + page - 1) & ~(page - 1);
        const auto end =
            (reinterpret_cast<std::uintptr_t>(done.data() + done.size())) & ~(page - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    };
    const auto result = quenlet::codec::extract_7z(
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map), size), sink, options);
    if (!result) {
        std::fprintf(stderr, "sevenz-extract: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
