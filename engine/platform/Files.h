#pragma once
// Whole-file access and path helpers. Failures come back as results naming the path and the
// reason; nothing here throws for a missing or unreadable file.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/platform/Bytes.h"
#include "engine/platform/Result.h"

namespace engine {

// The largest file the raw data folder may hand out, and the largest HTTP response body the
// framework's HTTP service takes: the two are the same data, on disk or fetched.
inline constexpr std::size_t kMaxDataBytes = 64u * 1024u * 1024u;

class Files {
public:
    // The file as UTF-8 text; a leading byte-order mark is dropped. Text that is not valid UTF-8
    // is an error giving the byte offset of the first bad sequence.
    static Result<std::string> ReadAllText(const std::string& path);
    static Result<Bytes> ReadAllBytes(const std::string& path);
    // As ReadAllText, for a file of the raw data folder `root`: only a regular file that, its
    // links resolved, lies inside `root` (an empty root: anywhere), of at most `maxBytes`, is
    // read. A folder, a pipe, a device or a link leading out of the folder is an error naming
    // the path, and nothing of it is read.
    static Result<std::string> ReadDataText(const std::string& path, const std::string& root,
                                            std::size_t maxBytes = kMaxDataBytes);
    static Result<Bytes> ReadDataBytes(const std::string& path, const std::string& root,
                                       std::size_t maxBytes = kMaxDataBytes);
    // Create or truncate the file. Parent folders must exist.
    static Status WriteAllText(const std::string& path, std::string_view text);
    static Status WriteAllBytes(const std::string& path, ByteSpan bytes);

    static bool Exists(const std::string& path);  // a file or a folder
    static bool IsDirectory(const std::string& path);
    static Status CreateDirectories(const std::string& path);
};

class Path {
public:
    // Joins with "/"; a rooted second part ("/x") replaces the first, an empty part is skipped.
    static std::string Join(std::string_view first, std::string_view second);
    template <typename... Rest>
    static std::string Join(std::string_view first, std::string_view second, Rest&&... rest) {
        return Join(Join(first, second), std::forward<Rest>(rest)...);
    }

    static std::string FileName(std::string_view path);       // "a/b.json" -> "b.json"
    static std::string Extension(std::string_view path);      // "a/b.json" -> ".json"; "" if none
    static std::string DirectoryName(std::string_view path);  // "a/b.json" -> "a"
    // True for "scheme://..." locations, which are fetched rather than opened.
    static bool IsUrl(std::string_view path);
};

}  // namespace engine
