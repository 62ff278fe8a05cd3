/*
 * Reads and writes whole files and takes paths apart as text. Failures come back as a Result or
 * Status with a message, and the text readers accept only UTF-8, dropping a leading byte order
 * mark. Reading has two routes: ReadAllBytes goes through stdio with no size limit, while
 * ReadDataBytes resolves links, can confine the file to a root folder, accepts only regular files
 * and stops at a byte limit. Path works on strings alone and does not touch the disk.
 */
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/platform/Encoding.h"

namespace engine {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

// A missing file passes, since is_directory returns false on an error, and is left to fopen, whose
// errno explains it. Folders are caught here because on Linux fopen can open one for reading and
// only the read fails.
Status CheckReadablePath(const std::string& path) {
    if (path.empty()) return Fail("cannot read a file: the path is empty");
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return Fail("cannot read '{}': it is a folder", path);
    return {};
}

Status WriteRaw(const std::string& path, const void* data, std::size_t size) {
    if (path.empty()) return Fail("cannot write a file: the path is empty");
    // Cleared so that the message cannot repeat an older error should fopen fail without setting
    // errno.
    errno = 0;
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) return Fail("cannot open '{}' for writing: {}", path, ErrnoText(errno));
    if (size > 0 && std::fwrite(data, 1, size, file.get()) != size) {
        return Fail("cannot write '{}': {}", path, ErrnoText(errno));
    }
    // Buffered data may be written out only now, so a full disk can show up as late as this.
    // release() gives up ownership first, or FilePtr would close the file a second time.
    if (std::fclose(file.release()) != 0) {
        return Fail("cannot write '{}': {}", path, ErrnoText(errno));
    }
    return {};
}

}  // namespace

Result<Bytes> Files::ReadAllBytes(const std::string& path) {
    if (auto status = CheckReadablePath(path); !status) return status.failure();
    errno = 0;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return Fail("cannot open '{}': {}", path, ErrnoText(errno));
    // Read in chunks rather than trusting the size on disk: some files report none.
    Bytes bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short count means the end or an error, and ferror below tells them apart. A file of
        // exactly 65,536 bytes takes a second pass that reads nothing.
        if (got < sizeof chunk) break;
    }
    if (std::ferror(file.get())) return Fail("cannot read '{}': {}", path, ErrnoText(errno));
    return bytes;
}

namespace {

Result<std::string> DecodeText(const std::string& path, const Bytes& bytes) {
    std::string_view text = AsText(bytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Offsets found after the mark is dropped are short by 3, so the difference in size is added
    // back: a bad byte at 5 in the rest is reported at 8.
    if (auto bad = FindInvalidUtf8(text)) {
        return Fail("'{}' is not valid UTF-8 text: bad byte sequence at offset {}", path,
                    *bad + (bytes.size() - text.size()));
    }
    return std::string(text);
}

// Words for an error message. Expects a mode already known not to be a regular file, as the last
// line would misname one.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Closes the descriptor on every way out of ReadDataBytes, which has several returns after the
// open.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<std::string> Files::ReadAllText(const std::string& path) {
    auto bytes = ReadAllBytes(path);
    if (!bytes) return bytes.failure();
    return DecodeText(path, *bytes);
}

Result<std::string> Files::ReadDataText(const std::string& path, const std::string& root,
                                        std::size_t maxBytes) {
    auto bytes = ReadDataBytes(path, root, maxBytes);
    if (!bytes) return bytes.failure();
    return DecodeText(path, *bytes);
}

Result<Bytes> Files::ReadDataBytes(const std::string& path, const std::string& root,
                                   std::size_t maxBytes) {
    if (path.empty()) return Fail("cannot read a file: the path is empty");
    namespace fs = std::filesystem;
    std::error_code ec;
    // Links resolved first, so that where the file really is decides, not what its name says.
    const fs::path real = fs::canonical(path, ec);
    if (ec) return Fail("cannot open '{}': {}", path, ec.message());
    // An empty root switches the containment test off. A relative path has been resolved against
    // the working directory, not against the root.
    if (!root.empty()) {
        const fs::path realRoot = fs::canonical(root, ec);
        if (ec) return Fail("cannot read '{}': the data folder '{}': {}", path, root, ec.message());
        // Compares whole path components, not characters: with root /data/a, the path /data/ab/x
        // parts at "ab" and is refused although its text begins alike. Every root component must
        // match and at least one more must follow, so the root itself is refused too.
        const auto [rootEnd, at] =
            std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
        if (rootEnd != realRoot.end() || at == real.end()) {
            return Fail("cannot read '{}': it leads to '{}', outside the data folder '{}'", path,
                        real.string(), root);
        }
    }
    // Opened without waiting (a pipe with no writer would hold the open for ever) and without
    // following a link swapped in since the path was resolved; what it is decides the rest.
    errno = 0;
    const FdCloser file{::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) return Fail("cannot open '{}': {}", path, ErrnoText(errno));
    struct stat info {};
    // Asks the open descriptor, not the path, so kind and size belong to the very file that is
    // read below.
    if (::fstat(file.fd, &info) != 0) return Fail("cannot read '{}': {}", path, ErrnoText(errno));
    if (!S_ISREG(info.st_mode)) {
        return Fail("cannot read '{}': it is {}, and only regular files are read", path,
                    KindOf(info.st_mode));
    }
    auto tooLarge = [&] {
        return Fail("cannot read '{}': it is larger than the limit of {} bytes", path, maxBytes);
    };
    // A file of exactly maxBytes passes. The test comes before the reserve, so an oversized file
    // costs no memory.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return tooLarge();
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        // A signal can interrupt the read before any data arrives; that is no failure, so it is
        // tried again. Negative results must be dealt with before the casts to size_t below.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail("cannot read '{}': {}", path, ErrnoText(errno));
        if (got == 0) break;
        // A file that grows while it is read still stops at the limit.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) return tooLarge();
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

Status Files::WriteAllText(const std::string& path, std::string_view text) {
    return WriteRaw(path, text.data(), text.size());
}

Status Files::WriteAllBytes(const std::string& path, ByteSpan bytes) {
    return WriteRaw(path, bytes.data(), bytes.size());
}

// The error_code form does not throw for a path that cannot be examined; it counts as absent.
bool Files::Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

bool Files::IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

Status Files::CreateDirectories(const std::string& path) {
    if (path.empty()) return Fail("cannot create a folder: the path is empty");
    std::error_code ec;
    // A folder that is already there is not an error.
    std::filesystem::create_directories(path, ec);
    if (ec) return Fail("cannot create the folder '{}': {}", path, ec.message());
    return {};
}

// An absolute second part wins: "/data" and "/tmp/x" give "/tmp/x". Otherwise a slash is added
// only if the first part lacks one, so "data" and "data/" both join "a" as "data/a".
std::string Path::Join(std::string_view first, std::string_view second) {
    if (second.empty()) return std::string(first);
    if (first.empty() || second.front() == '/') return std::string(second);
    std::string joined(first);
    if (joined.back() != '/') joined += '/';
    joined += second;
    return joined;
}

std::string Path::FileName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Taking the file name first keeps dots in folder names out, so "v1.2/readme" has no extension.
// "a.tar.gz" gives ".gz", "name." gives nothing, and ".profile" is returned whole.
std::string Path::Extension(std::string_view path) {
    const std::string name = FileName(path);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

std::string Path::DirectoryName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    // Keeps the root folder: the parent of "/x" is "/", where the general case would give an empty
    // string.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// Finds the mark anywhere in the text, not just after a scheme at the start.
bool Path::IsUrl(std::string_view path) {
    return path.find("://") != std::string_view::npos;
}

}  // namespace engine
