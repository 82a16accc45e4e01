// POSIX file sink: folders with parents, files created or truncated, errors
// carrying the path and the system's error text.
#include "posix_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenlet::tools {
namespace {

std::unexpected<std::string> failure(const char* what, const std::string& path, int err) {
    return std::unexpected(std::string(what) + " '" + path + "': " + std::strerror(err) +
                           " (os error " + std::to_string(err) + ")");
}

// mkdir -p: every prefix of `full` that ends at a '/' after `from`, then full.
codec::Result make_dirs(const std::string& full, std::size_t from) {
    for (std::size_t i = from;; ++i) {
        if (i == full.size() || full[i] == '/') {
            const std::string part = full.substr(0, i);
            if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return failure("cannot create folder", part, errno);
            if (i == full.size()) break;
        }
    }
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) return failure("cannot create folder", full, errno);
    if (!S_ISDIR(st.st_mode)) return failure("cannot create folder", full, ENOTDIR);
    return {};
}

class PosixFile final : public codec::FileWriter {
  public:
    PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    codec::Result write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return failure("cannot write", path_, errno);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return {};
    }
    codec::Result finish() override {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return failure("cannot write", path_, errno);
        return {};
    }

  private:
    int fd_;
    std::string path_;
};

}  // namespace

codec::Result PosixSink::create_directory(std::string_view path) {
    return make_dirs(root_ + "/" + std::string(path), 0);
}

std::expected<std::unique_ptr<codec::FileWriter>, std::string> PosixSink::open_file(
    std::string_view path) {
    const std::string full = root_ + "/" + std::string(path);
    const std::string parent = full.substr(0, full.rfind('/'));
    // Most files land in a folder that exists already: one look instead of a
    // mkdir per level, as the installer's own sink does. A failure here shows
    // up as the open failure below.
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) (void)make_dirs(parent, 0);
    const int fd =
        ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return failure("cannot create file", full, errno);
    return std::make_unique<PosixFile>(fd, full);
}

codec::Result PosixSink::remove_file(std::string_view path) {
    const std::string full = root_ + "/" + std::string(path);
    if (::unlink(full.c_str()) != 0 && errno != ENOENT)
        return failure("cannot remove file", full, errno);
    return {};
}

codec::Result PosixSink::remove_empty_directory(std::string_view path) {
    const std::string full = root_ + "/" + std::string(path);
    if (::rmdir(full.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
        return failure("cannot remove folder", full, errno);
    return {};
}

bool PosixSink::exists(std::string_view path) {
    const std::string full = root_ + "/" + std::string(path);
    struct stat st {};
    // Anything but a plain "no such entry" counts as there.
    return ::lstat(full.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool PosixSink::same_folder(std::string_view a, std::string_view b) {
    struct stat first {};
    struct stat second {};
    return ::lstat((root_ + "/" + std::string(a)).c_str(), &first) == 0 &&
           ::lstat((root_ + "/" + std::string(b)).c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace quenlet::tools
