#include "content/yenc_decoder.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// The keyword line parser and the data loop of the yEnc decoder.

namespace vantor {

namespace {

bool IsNameNoise(unsigned char c)
{
    return c < 32 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?'
        || c == '\\' || c == '|' || c == 255;
}

qint64 ParseDecimal(const QByteArray &value)
{
    bool ok = false;
    const qint64 v = value.toLongLong(&ok, 10);
    return ok ? v : -1;
}

qint64 ParseHex(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 8)
        return -1;
    bool ok = false;
    const qint64 v = value.toLongLong(&ok, 16);
    return ok && v >= 0 ? v : -1;
}

// A keyword counts when followed by a blank or by nothing, so a line that
// carries only a name after the keyword is still recognised.
bool StartsWithWord(const QByteArray &text, const char *word)
{
    const qsizetype n = qsizetype(std::strlen(word));
    return text.startsWith(word) && (text.size() == n || text.at(n) == ' ');
}

#if defined(__SSE2__)
#define VANTOR_YENC_COMPACT 1
// Left-pack shuffles: for each 8-bit mask of bytes to keep, the indices of
// those bytes in order, then zeros. Lets a chunk with line breaks and escapes
// be decoded without a branch per special byte.
struct PackEntry {
    unsigned char shuffle[16];
    unsigned char length;
};

constexpr std::array<PackEntry, 256> MakePackTable()
{
    std::array<PackEntry, 256> table{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned pos = 0;
        for (unsigned b = 0; b < 8; ++b)
            if (m & (1U << b))
                table[m].shuffle[pos++] = static_cast<unsigned char>(b);
        for (unsigned k = pos; k < 16; ++k)
            table[m].shuffle[k] = 0x80;
        table[m].length = static_cast<unsigned char>(pos);
    }
    return table;
}

alignas(16) constexpr std::array<PackEntry, 256> kPack = MakePackTable();

__attribute__((target("ssse3"))) inline std::size_t PackGroup(__m128i v8, unsigned keep, unsigned char *out)
{
    const PackEntry &t = kPack[keep];
    // Eight bytes at most come out of a group, and only eight are stored,
    // so the output never runs past what the input has room for.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                     _mm_shuffle_epi8(v8, _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.shuffle))));
    return t.length;
}

// Decodes whole 16-byte chunks whose escapes all lie inside the chunk; stops
// (leaving the rest to the byte loop) at a chunk that ends in "=", holds an
// escaped "=", CR, LF or "y", or when fewer than 16 bytes remain.
__attribute__((target("ssse3"))) void DecodeCompacted(const unsigned char *in, std::size_t n, unsigned char *out,
                                                      std::size_t &i, std::size_t &o)
{
    const __m128i eqc = _mm_set1_epi8('=');
    const __m128i crc = _mm_set1_epi8('\r');
    const __m128i lfc = _mm_set1_epi8('\n');
    const __m128i yc = _mm_set1_epi8('y');
    const __m128i offset = _mm_set1_epi8(42);
    const __m128i escapeOffset = _mm_set1_epi8(64);
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const auto eq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, eqc)));
        const auto brk = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, crc), _mm_cmpeq_epi8(v, lfc))));
        __m128i d = _mm_sub_epi8(v, offset);
        if ((eq | brk) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), d);
            i += 16;
            o += 16;
            continue;
        }
        const unsigned escaped = (eq << 1) & 0xFFFFU;
        const auto ys = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, yc)));
        if ((eq & 0x8000U) || (escaped & (eq | brk | ys)))
            return;
        // Escaped bytes lose another 64; "=", CR and LF drop out.
        const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(escaped)),
                                                _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
        const __m128i isEscaped = _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
        d = _mm_sub_epi8(d, _mm_and_si128(isEscaped, escapeOffset));
        const unsigned keep = ~(eq | brk) & 0xFFFFU;
        o += PackGroup(d, keep & 0xFFU, out + o);
        o += PackGroup(_mm_srli_si128(d, 8), keep >> 8, out + o);
        i += 16;
    }
}

bool HaveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

} // namespace

TyKeyword ParseYencKeyword(const QByteArray &line, const std::function<void(const QString &)> &debug)
{
    TyKeyword k;
    QByteArray rest = line;
    const qsizetype at = line.indexOf("name=");
    if (at >= 0) {
        const QByteArray raw = line.mid(at + 5).trimmed();
        k.name.reserve(raw.size());
        for (const char ch : raw)
            if (!IsNameNoise(static_cast<unsigned char>(ch)))
                k.name.append(ch);
        rest = line.left(at);
    }
    rest = rest.trimmed();
    qsizetype keywordLength = 0;
    if (StartsWithWord(rest, "ybegin")) {
        k.kind = TyKeyword::Begin;
        keywordLength = 6;
    } else if (StartsWithWord(rest, "yend")) {
        k.kind = TyKeyword::End;
        keywordLength = 4;
    } else if (StartsWithWord(rest, "ypart")) {
        k.kind = TyKeyword::Part;
        keywordLength = 5;
    } else {
        if (debug)
            debug(QStringLiteral("Unknown keyword line: ") + QString::fromLatin1(line));
        return k;
    }
    const QList<QByteArray> tokens = rest.mid(keywordLength).split(' ');
    for (const QByteArray &token : tokens) {
        if (token.isEmpty())
            continue;
        const qsizetype eq = token.indexOf('=');
        const QByteArray key = eq >= 0 ? token.left(eq) : token;
        const QByteArray value = eq >= 0 ? token.mid(eq + 1) : QByteArray();
        if (key == "begin")
            k.begin = ParseDecimal(value);
        else if (key == "end")
            k.end = ParseDecimal(value);
        else if (key == "line")
            k.line = ParseDecimal(value);
        else if (key == "size")
            k.size = ParseDecimal(value);
        else if (key == "part")
            k.part = ParseDecimal(value);
        else if (key == "total")
            k.total = ParseDecimal(value);
        else if (key == "crc32")
            k.crc32 = ParseHex(value);
        else if (key == "pcrc32")
            k.pcrc32 = ParseHex(value);
        else if (debug)
            debug(QStringLiteral("Unknown keyword: %1=%2").arg(QString::fromLatin1(key), QString::fromLatin1(value)));
    }
    if (k.kind == TyKeyword::Begin && k.line == -1 && k.size == -1 && k.name.isEmpty()) {
        if (debug)
            debug(QStringLiteral("Invalid ybegin line: ") + QString::fromLatin1(line));
        k.kind = TyKeyword::Unknown;
    }
    return k;
}

YencDataResult DecodeYencData(const unsigned char *in, std::size_t n, unsigned char *out, bool &escaped)
{
    std::size_t i = 0;
    std::size_t o = 0;
#if defined(__SSE2__)
    const __m128i eq = _mm_set1_epi8('=');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i offset = _mm_set1_epi8(42);
#endif
#if defined(VANTOR_YENC_COMPACT)
    const bool compact = HaveSsse3();
#endif
    for (;;) {
        if (escaped) {
            while (i < n && (in[i] == '\r' || in[i] == '\n'))
                ++i;
            if (i >= n)
                break;
            escaped = false;
            if (in[i] == 'y')
                return {i, o, true};
            out[o++] = static_cast<unsigned char>(in[i++] - 106);
        }
#if defined(VANTOR_YENC_COMPACT)
        if (compact)
            DecodeCompacted(in, n, out, i, o);
#endif
#if defined(__SSE2__)
        // Most of the data is plain: 16 bytes at a time are shifted back and
        // stored, and only a chunk that holds "=", CR or LF takes the slow path
        // from its first special byte on. The store never passes out + n
        // because the output never runs ahead of the input.
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, eq), _mm_cmpeq_epi8(v, cr)),
                                                 _mm_cmpeq_epi8(v, lf));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), _mm_sub_epi8(v, offset));
            if (mask == 0) {
                i += 16;
                o += 16;
                continue;
            }
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            i += k;
            o += k;
            break;
        }
#endif
        if (i >= n)
            break;
        const unsigned char c = in[i++];
        if (c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            escaped = true;
            continue;
        }
        out[o++] = static_cast<unsigned char>(c - 42);
    }
    return {i, o, false};
}

} // namespace vantor
