// Digests through libcrypto.
#if !defined(__EMSCRIPTEN__)
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "engine/platform/Crypto.h"

namespace engine {

namespace {

// libcrypto treats a null key as "keep the previous key"; an empty span may carry a null pointer.
const unsigned char* NonNull(ByteSpan bytes) {
    static const unsigned char empty = 0;
    return bytes.data() != nullptr ? bytes.data() : &empty;
}

[[noreturn]] void Throw(const char* what) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw std::runtime_error(fmt::format("{} failed: {}", what, reason));
}

Bytes Digest(const EVP_MD* md, ByteSpan data, const char* what) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(NonNull(data), data.size(), out.data(), &length, md, nullptr) != 1) Throw(what);
    out.resize(length);
    return out;
}

Bytes Mac(const EVP_MD* md, ByteSpan key, ByteSpan data, const char* what) {
    // A key longer than a block is hashed first by definition; doing it here keeps its length
    // within the int the call takes.
    if (key.size() > 1024) return Mac(md, Digest(md, key, what), data, what);
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (HMAC(md, NonNull(key), static_cast<int>(key.size()), NonNull(data), data.size(), out.data(),
             &length) == nullptr) {
        Throw(what);
    }
    out.resize(length);
    return out;
}

}  // namespace

Bytes Crypto::Sha1(ByteSpan data) {
    return Digest(EVP_sha1(), data, "SHA-1");
}
Bytes Crypto::Sha256(ByteSpan data) {
    return Digest(EVP_sha256(), data, "SHA-256");
}
Bytes Crypto::HmacSha1(ByteSpan key, ByteSpan data) {
    return Mac(EVP_sha1(), key, data, "HMAC-SHA1");
}
Bytes Crypto::HmacSha256(ByteSpan key, ByteSpan data) {
    return Mac(EVP_sha256(), key, data, "HMAC-SHA256");
}

}  // namespace engine
#endif
