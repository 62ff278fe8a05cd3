#pragma once
// Random (version 4) GUIDs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/Result.h"

namespace engine {

class Guid {
public:
    constexpr Guid() = default;  // all zero
    static Guid NewGuid();
    // Accepts the 36-character hyphenated form, either case.
    static Result<Guid> Parse(std::string_view text);

    // 36 characters, hyphenated, lower case: "3f2504e0-4f89-41d3-9a0c-0305e82c3301".
    std::string ToString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool IsEmpty() const { return *this == Guid(); }

    friend bool operator==(const Guid&, const Guid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace engine
