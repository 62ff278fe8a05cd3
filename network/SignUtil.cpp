/*
 * Each function computes a digest or a keyed HMAC and encodes it as Base64 in the same expression.
 * The two plain hashes rethrow a std::exception as a runtime_error with a fixed prefix, while the
 * HMAC pair lets it pass unchanged.
 */
#include "network/SignUtil.h"

#include <stdexcept>

#include "engine/platform/Crypto.h"

namespace gk {

std::string SignUtil::Base64SHA256(std::string_view data) {
    try {
        return engine::Base64::Encode(engine::Crypto::Sha256(data));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("GetSHA256HashFromString() fail,error:") + e.what());
    }
}

std::string SignUtil::Base64SHA1(std::string_view data) {
    try {
        return engine::Base64::Encode(engine::Crypto::Sha1(data));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("GetSHA1HashFromString() fail,error:") + e.what());
    }
}

// The key comes first and the text second; both are string views, so swapped arguments still
// compile.
std::string SignUtil::HmacSHA256(std::string_view secret, std::string_view signStr) {
    return engine::Base64::Encode(engine::Crypto::HmacSha256(secret, signStr));
}

std::string SignUtil::HmacSHA1(std::string_view secret, std::string_view signStr) {
    return engine::Base64::Encode(engine::Crypto::HmacSha1(secret, signStr));
}

}  // namespace gk
