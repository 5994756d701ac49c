/*
 * Computes the CRC-32 declared in crc32.h in two stages. On x86, when carry-less multiply is
 * available at run time and the input is at least 64 bytes long, the largest multiple of 16 bytes
 * goes through ClmulCrc. The rest of the bytes, or all of them elsewhere, go through the
 * sixteen-way table loop. Both stages work on the un-inverted register, so Crc32Update inverts
 * once on entry and once on exit, and the table stage simply continues from the register the first
 * stage left.
 */
#include "content/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VANTOR_CRC_CLMUL 1
#endif

namespace vantor {

namespace {

// Slicing-by-16: sixteen derived tables let the loop fold 16 input bytes per
// step instead of one, which keeps the checksum off the critical path of the
// yEnc coders.
constexpr int kSlices = 16;
using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

// t[0] is the bytewise table of the reflected polynomial. Each t[s][i] advances t[s-1][i] by one
// more zero byte, so it gives the effect of byte i followed by s zero bytes.
constexpr Tables MakeTables()
{
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) ? (c >> 1) ^ 0xEDB88320U : (c >> 1);
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < kSlices; ++s)
            t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFU];
    return t;
}

// Built at compile time: 16 tables of 256 words, 16 KiB in all.
constexpr Tables kTables = MakeTables();

// Reads a little-endian word on any host, so the low byte is always the first input byte, as the
// reflected CRC needs.
inline std::uint32_t Load32(const unsigned char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

// Table CRC over the raw register (no inversion on entry or exit).
std::uint32_t TableCrc(std::uint32_t c, const unsigned char *p, std::size_t length)
{
    const auto &t = kTables;
    while (length >= 16) {
        // The register is XORed into the first four bytes. The first byte, with 15 bytes after it,
        // uses t[15], and the last byte uses t[0].
        const std::uint32_t a = Load32(p) ^ c;
        const std::uint32_t b = Load32(p + 4);
        const std::uint32_t d = Load32(p + 8);
        const std::uint32_t e = Load32(p + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24]
            ^ t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24]
            ^ t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24]
            ^ t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        p += 16;
        length -= 16;
    }
    while (length--)
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

#if defined(VANTOR_CRC_CLMUL)
// Carry-less multiplies the low halves of x and k, and also the high halves, then XORs both
// products with the next 16 bytes.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Carry-less multiplication folds 64 bytes per step, four lanes at a time,
// then reduces to 32 bits with Barrett's method (the folding constants are
// powers of x modulo the reflected polynomial). Needs length >= 64 and a
// multiple of 16; works on the raw register like TableCrc.
__attribute__((target("pclmul,sse2"))) std::uint32_t ClmulCrc(std::uint32_t crc, const unsigned char *p,
                                                             std::size_t length)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    auto load = [](const unsigned char *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };

    // The running register enters as the low 32 bits of the first block, just as TableCrc XORs it
    // into the first four bytes.
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    length -= 64;
    while (length >= 64) {
        x1 = Fold(x1, k1k2, load(p));
        x2 = Fold(x2, k1k2, load(p + 16));
        x3 = Fold(x3, k1k2, load(p + 32));
        x4 = Fold(x4, k1k2, load(p + 48));
        p += 64;
        length -= 64;
    }
    // The four lanes are merged into one with the 16-byte constants. Any remaining 16-byte blocks
    // are then folded in the same way.
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    while (length >= 16) {
        x1 = Fold(x1, k3k4, load(p));
        p += 16;
        length -= 16;
    }
    // 128 bits to 64.
    __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5, 0x00), x2b);
    // Barrett reduction to 32 bits.
    x2b = _mm_and_si128(x1, low32);
    x2b = _mm_clmulepi64_si128(x2b, poly, 0x10);
    x2b = _mm_and_si128(x2b, low32);
    x2b = _mm_clmulepi64_si128(x2b, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool HaveClmul()
{
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return have;
}
#endif

} // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void *data, std::size_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    // Inverting on entry and exit makes chained calls equal one call on the joined data.
    // Crc32Update(Crc32Update(0, a), b) is the CRC of a followed by b.
    std::uint32_t c = ~crc;
#if defined(VANTOR_CRC_CLMUL)
    if (length >= 64 && HaveClmul()) {
        // Example: 100 bytes send 96 through ClmulCrc and 4 through TableCrc. 63 bytes skip
        // ClmulCrc entirely, since it needs at least 64.
        const std::size_t bulk = length & ~std::size_t(15);
        c = ClmulCrc(c, p, bulk);
        p += bulk;
        length -= bulk;
    }
#endif
    return ~TableCrc(c, p, length);
}

} // namespace vantor
