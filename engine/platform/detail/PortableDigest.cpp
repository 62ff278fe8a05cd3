/*
 * Computes SHA-1 and SHA-256 digests of a byte span and keyed HMACs on top of them. Each digest
 * pads a copy of the message, folds it block by block into a small array of 32-bit words and
 * writes those words out big-endian. The HMAC code receives the digest as a function pointer, so
 * both variants share one body. No state outlives a call, and the 32-bit additions rely on
 * unsigned wrap-around.
 */
#include "engine/platform/detail/PortableDigest.h"

#include <array>
#include <cstdint>

namespace engine::portable_digest {

namespace {

constexpr std::size_t kBlock = 64;

// n must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined. The callers pass
// fixed counts in that range.
constexpr std::uint32_t Rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
constexpr std::uint32_t Rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Assembling the word from single bytes gives the same value on any host byte order and needs no
// alignment. Four bytes must be readable at p.
std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The message followed by 0x80, zeros and its bit length, a whole number of blocks long.
Bytes Pad(ByteSpan data) {
    Bytes padded(data.begin(), data.end());
    // The marker byte is added even when the message already fills whole blocks. A 55-byte message
    // becomes 56 bytes, needs no zeros and ends at 64; a 56-byte one is zero-filled to 120 and
    // ends at 128.
    padded.push_back(0x80);
    while (padded.size() % kBlock != kBlock - 8) padded.push_back(0);
    // The length is that of the message without padding. Widening before the multiplication keeps
    // the product from overflowing where size_t has 32 bits.
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    // The highest byte goes first, matching the order in which LoadBigEndian reads the words back.
    for (int shift = 56; shift >= 0; shift -= 8)
        padded.push_back(static_cast<std::uint8_t>(bits >> shift));
    return padded;
}

// Five state words give 20 bytes and eight give 32, each word with its highest byte first.
template <std::size_t N>
Bytes Serialize(const std::array<std::uint32_t, N>& state) {
    Bytes out;
    out.reserve(N * 4);
    for (std::uint32_t word : state) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return out;
}

constexpr std::uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

using Digest = Bytes (*)(ByteSpan);

Bytes Hmac(Digest digest, ByteSpan key, ByteSpan data) {
    // Only a key longer than 64 bytes is replaced by its digest; one of exactly 64 bytes is used
    // as it stands.
    Bytes block = key.size() > kBlock ? digest(key) : Bytes(key.begin(), key.end());
    // Both cases end up exactly one block long, which the XOR loop below relies on when it indexes
    // the block.
    block.resize(kBlock, 0);
    Bytes inner(kBlock), outer(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        inner[i] = block[i] ^ 0x36;
        outer[i] = block[i] ^ 0x5c;
    }
    // The masked key fills the first block, so the message starts on a block boundary in the inner
    // hash.
    inner.insert(inner.end(), data.begin(), data.end());
    const Bytes innerDigest = digest(inner);
    outer.insert(outer.end(), innerDigest.begin(), innerDigest.end());
    return digest(outer);
}

}  // namespace

Bytes Sha1(ByteSpan data) {
    std::array<std::uint32_t, 5> h = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const Bytes padded = Pad(data);
    std::uint32_t w[80];
    for (std::size_t block = 0; block < padded.size(); block += kBlock) {
        for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(&padded[block + 4 * i]);
        // Each later word mixes four earlier ones, so the 16 words of a block stretch to the 80
        // the rounds consume.
        for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                // Each bit of b picks the bit of c where it is 1 and of d where it is 0.
                f = (b & c) | (~b & d), k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            } else if (i < 60) {
                // A result bit is set when at least two of the three inputs have it set.
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d, k = 0xCA62C1D6;
            }
            const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
            // The shift runs from e back to a, so each variable takes its neighbour's old value; t
            // was computed first because it needs all five old values.
            e = d, d = c, c = Rotl(b, 30), b = a, a = t;
        }
        // The block's result is added to the running state, not stored over it, so the digest
        // depends on all earlier blocks.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    return Serialize(h);
}

Bytes Sha256(ByteSpan data) {
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const Bytes padded = Pad(data);
    std::uint32_t w[64];
    for (std::size_t block = 0; block < padded.size(); block += kBlock) {
        for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(&padded[block + 4 * i]);
        for (int i = 16; i < 64; ++i) {
            // The last term is a plain shift, not a rotation, here and in s1.
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6],
                      hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
            const std::uint32_t choose = (e & f) ^ (~e & g);
            const std::uint32_t t1 = hh + s1 + choose + kSha256Rounds[i] + w[i];
            const std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            // The order matters: e must read d before d is overwritten, and a comes last because
            // the others still need its old value.
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    return Serialize(h);
}

Bytes HmacSha1(ByteSpan key, ByteSpan data) {
    return Hmac(&Sha1, key, data);
}
Bytes HmacSha256(ByteSpan key, ByteSpan data) {
    return Hmac(&Sha256, key, data);
}

}  // namespace engine::portable_digest
