#pragma once
// Hashes of the request signature scheme; every result is standard Base64 with padding.
#include <string>
#include <string_view>

namespace gk {

class SignUtil {
public:
    static std::string Base64SHA256(std::string_view data);
    static std::string Base64SHA1(std::string_view data);
    static std::string HmacSHA256(std::string_view secret, std::string_view signStr);
    static std::string HmacSHA1(std::string_view secret, std::string_view signStr);
};

}  // namespace gk
