#pragma once
// SHA-1, SHA-256 and their HMACs in plain C++, for builds without libcrypto (the browser build).
// Native builds use libcrypto; the tests hold both to the same vectors.
#include "engine/platform/Bytes.h"

namespace engine::portable_digest {

Bytes Sha1(ByteSpan data);
Bytes Sha256(ByteSpan data);
Bytes HmacSha1(ByteSpan key, ByteSpan data);
Bytes HmacSha256(ByteSpan key, ByteSpan data);

}  // namespace engine::portable_digest
