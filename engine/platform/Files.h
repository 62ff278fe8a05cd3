#pragma once
// Whole-file access and path helpers. Failures come back as results naming the path and the
// reason; nothing here throws for a missing or unreadable file.
#include <string>
#include <string_view>

#include "engine/platform/Bytes.h"
#include "engine/platform/Result.h"

namespace engine {

class Files {
public:
    // The file as UTF-8 text; a leading byte-order mark is dropped. Text that is not valid UTF-8
    // is an error giving the byte offset of the first bad sequence.
    static Result<std::string> ReadAllText(const std::string& path);
    static Result<Bytes> ReadAllBytes(const std::string& path);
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
