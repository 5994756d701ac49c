/*
 * Turns one input file into yEnc text, either as a single output file or as several part files
 * named from a printf-like pattern. TyEncoder::Run reads the input in blocks and cuts each block
 * into slices that stop at part ends and progress marks. It updates the file and part checksums
 * over each slice, then has EncodeYencData write the slice straight into the free tail of a Sink
 * buffer. The startPart and endPart lambdas open and close each part file around its header and
 * trailer lines, and they share the column, byte count and checksum state with the loop.
 * EncodeYencData tries an SSSE3 expansion path first, then a 16-byte SSE2 path, then a per-byte
 * loop that writes escapes and line breaks.
 */
#include "content/yenc_encoder.h"

#include "base/utils.h"
#include "content/crc32.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vantor {

namespace {

// The bytes that would break an article line or a keyword: NUL, TAB, LF, CR,
// "." and "=". Which ones are escaped is part of the output format.
inline bool NeedsEscape(unsigned char e)
{
    // The test runs on the byte after the +42 shift, so an input byte of 214 becomes 0 and is
    // escaped.
    return e == 0 || e == 9 || e == 10 || e == 13 || e == 46 || e == 61;
}

constexpr std::size_t kFlushSize = 256 * 1024;

// Output of one encoding run: a file plus a write buffer that is handed to
// the file in large blocks.
class Sink {
public:
    // The allocation does not throw; callers must check ok() before any other use.
    explicit Sink(std::size_t capacity) : m_buffer(new (std::nothrow) unsigned char[capacity]), m_capacity(capacity) {}
    bool ok() const { return m_buffer != nullptr; }
    void open(const QString &name)
    {
        m_file.setFileName(name);
        // A directory path is refused up front, and any open failure throws, so a Sink that
        // returns from open() is ready to write.
        if (QFileInfo(name).isDir() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EyEncoder(QStringLiteral("Could not create output file: %1").arg(name));
    }
    unsigned char *tail() { return m_buffer.get() + m_used; }
    void advance(std::size_t n) { m_used += n; }
    std::size_t space() const { return m_capacity - m_used; }
    std::size_t used() const { return m_used; }
    void append(const QByteArray &text)
    {
        // A full buffer is written out first, so a long text goes onto a fresh, empty buffer.
        if (space() < std::size_t(text.size()))
            flush();
        std::memcpy(tail(), text.constData(), std::size_t(text.size()));
        advance(std::size_t(text.size()));
    }
    void flush()
    {
        if (m_used == 0)
            return;
        // A short write throws and leaves m_used unchanged, so the bytes are not counted as
        // written.
        if (m_file.write(reinterpret_cast<const char *>(m_buffer.get()), qint64(m_used)) != qint64(m_used))
            throw EyEncoder(QStringLiteral("Could not write output file: %1").arg(m_file.fileName()));
        m_used = 0;
    }
    void close()
    {
        // Calling close on a file that is not open, or calling it twice, does nothing.
        if (m_file.isOpen()) {
            flush();
            m_file.close();
        }
    }
    QString name() const { return m_file.fileName(); }

private:
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_used = 0;
    QFile m_file;
};

QByteArray Hex8(std::uint32_t v)
{
    // Pads to eight uppercase digits as the trailer lines use, e.g. 0x1A2B gives "00001A2B".
    return QByteArray::number(v, 16).toUpper().rightJustified(8, '0');
}

#if defined(__SSE2__)
#define VANTOR_YENC_EXPAND 1
// Escapes without branches: for each group of 8 encoded bytes, the bit mask
// of bytes to escape picks a shuffle that doubles those bytes, an addend that
// turns each second copy into the escaped character, and the places where
// the "=" goes. A group becomes 8 to 16 output bytes.
struct ExpandEntry {
    unsigned char shuffle[16];
    unsigned char add[16];
    unsigned char equals[16];
    unsigned char length;
};

constexpr std::array<ExpandEntry, 256> MakeExpandTable()
{
    std::array<ExpandEntry, 256> table{};
    // For mask 0b101, bytes 0 and 2 are escaped: shuffle becomes 0,0,1,2,2,3,4,5,6,7 with length
    // 10, and '=' goes in slots 0 and 3 while 64 is added in slots 1 and 4.
    for (unsigned m = 0; m < 256; ++m) {
        ExpandEntry &t = table[m];
        unsigned pos = 0;
        for (unsigned b = 0; b < 8; ++b) {
            if (m & (1U << b)) {
                t.shuffle[pos] = static_cast<unsigned char>(b);
                t.equals[pos++] = 0xFF;
                t.shuffle[pos] = static_cast<unsigned char>(b);
                t.add[pos++] = 64;
            } else {
                t.shuffle[pos++] = static_cast<unsigned char>(b);
            }
        }
        // An index of 0x80 makes the shuffle write zero, so the unused tail of the 16-byte store
        // holds zeros.
        for (unsigned k = pos; k < 16; ++k)
            t.shuffle[k] = 0x80;
        t.length = static_cast<unsigned char>(pos);
    }
    return table;
}

alignas(16) constexpr std::array<ExpandEntry, 256> kExpand = MakeExpandTable();

__attribute__((target("ssse3"))) inline std::size_t ExpandGroup(__m128i e8, unsigned m, unsigned char *out)
{
    const ExpandEntry &t = kExpand[m];
    // Each byte is placed once, or twice when escaped; the first copy is then overwritten with '='
    // and the second copy gets 64 added.
    __m128i x = _mm_shuffle_epi8(e8, _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.shuffle)));
    const __m128i eq = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.equals));
    x = _mm_or_si128(_mm_andnot_si128(eq, x), _mm_and_si128(eq, _mm_set1_epi8('=')));
    x = _mm_add_epi8(x, _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.add)));
    // All 16 bytes are always stored, though only length of them count, so out needs 16 writable
    // bytes even for a group of 8.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), x);
    return t.length;
}

// Encodes 16 bytes at a time while no line break can fall among their
// output (at most 32 characters); returns at a line's end for the caller.
__attribute__((target("ssse3"))) void EncodeExpanded(const unsigned char *in, std::size_t n, unsigned char *out,
                                                     int lineLength, int &column, std::size_t &i, std::size_t &o)
{
    const __m128i offset = _mm_set1_epi8(42);
    const __m128i c0 = _mm_setzero_si128();
    const __m128i c9 = _mm_set1_epi8(9);
    const __m128i c10 = _mm_set1_epi8(10);
    const __m128i c13 = _mm_set1_epi8(13);
    const __m128i c46 = _mm_set1_epi8(46);
    const __m128i c61 = _mm_set1_epi8(61);
    while (i + 16 <= n && lineLength - column > 32) {
        const __m128i e = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), offset);
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(e, c0), _mm_cmpeq_epi8(e, c9)),
                         _mm_or_si128(_mm_cmpeq_epi8(e, c10), _mm_cmpeq_epi8(e, c13))),
            _mm_or_si128(_mm_cmpeq_epi8(e, c46), _mm_cmpeq_epi8(e, c61)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), e);
            o += 16;
            column += 16;
        } else {
            const std::size_t a = ExpandGroup(e, mask & 0xFFU, out + o);
            // The high half is stored right after the low half's real length, so the second store
            // may overwrite the first store's zero tail.
            const std::size_t b = ExpandGroup(_mm_srli_si128(e, 8), mask >> 8, out + o + a);
            o += a + b;
            column += int(a + b);
        }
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

// Only the last "%d" spec with optional '0', width and precision is filled in; earlier specs stay
// as text and "%%" becomes "%". For example, "a%db%d" with part 3 gives "a%db3".
QString FormatPartFileName(const QString &pattern, qint64 part)
{
    // Find the last "%[0][width][.precision]d", skipping "%%".
    qsizetype start = -1;
    qsizetype stop = -1;
    int width = 0;
    int precision = -1;
    bool zero = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) != u'%')
            continue;
        if (i + 1 < pattern.size() && pattern.at(i + 1) == u'%') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool z = false;
        if (j < pattern.size() && pattern.at(j) == u'0') {
            z = true;
            ++j;
        }
        int w = 0;
        // Digits stop being read once the width reaches 100, so the next character is a digit
        // rather than 'd' and the spec stays literal text.
        while (j < pattern.size() && pattern.at(j).isDigit() && w < 100)
            w = w * 10 + pattern.at(j++).digitValue();
        int p = -1;
        if (j < pattern.size() && pattern.at(j) == u'.') {
            p = 0;
            ++j;
            while (j < pattern.size() && pattern.at(j).isDigit() && p < 100)
                p = p * 10 + pattern.at(j++).digitValue();
        }
        if (j < pattern.size() && pattern.at(j) == u'd') {
            start = i;
            stop = j + 1;
            width = w;
            precision = p;
            zero = z;
        }
    }
    auto unescape = [](QString s) { return s.replace(QStringLiteral("%%"), QStringLiteral("%")); };
    if (start < 0)
        return unescape(pattern);
    QString digits = QString::number(part < 0 ? -part : part);
    // Precision pads the digits before the sign: "%.3d" with part -5 gives "-005".
    if (precision > 0)
        digits = digits.rightJustified(precision, u'0');
    if (part < 0)
        digits.prepend(u'-');
    // The '0' flag applies only without a precision: "%05d" with part 42 gives "00042", and
    // "%5.3d" gives "  042".
    digits = digits.rightJustified(width, zero && precision < 0 ? u'0' : u' ');
    return unescape(pattern.left(start)) + digits + unescape(pattern.mid(stop));
}

std::size_t EncodeYencData(const unsigned char *in, std::size_t n, unsigned char *out, int lineLength, int &column)
{
    std::size_t i = 0;
    std::size_t o = 0;
#if defined(__SSE2__)
    const __m128i offset = _mm_set1_epi8(42);
    const __m128i c0 = _mm_setzero_si128();
    const __m128i c9 = _mm_set1_epi8(9);
    const __m128i c10 = _mm_set1_epi8(10);
    const __m128i c13 = _mm_set1_epi8(13);
    const __m128i c46 = _mm_set1_epi8(46);
    const __m128i c61 = _mm_set1_epi8(61);
#endif
#if defined(VANTOR_YENC_EXPAND)
    const bool expand = HaveSsse3();
#endif
    while (i < n) {
#if defined(VANTOR_YENC_EXPAND)
        if (expand)
            EncodeExpanded(in, n, out, lineLength, column, i, o);
#endif
#if defined(__SSE2__)
        // Sixteen bytes at a time. A chunk with a byte to escape, or with the
        // byte that fills the line, is stored up to that byte, which the
        // plain loop below then writes with its escape or line break.
        while (i + 16 <= n) {
            const __m128i e = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), offset);
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(e, c0), _mm_cmpeq_epi8(e, c9)),
                             _mm_or_si128(_mm_cmpeq_epi8(e, c10), _mm_cmpeq_epi8(e, c13))),
                _mm_or_si128(_mm_cmpeq_epi8(e, c46), _mm_cmpeq_epi8(e, c61)));
            // Bits for bytes that need escaping; the lowest set bit marks the first byte the plain
            // loop must take.
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            const int room = lineLength - column;
            if (room <= 16)
                mask |= room >= 1 ? 0xFFFFU << (room - 1) : 0xFFFFU;
            // The whole chunk is stored even when only k bytes count; the loop below overwrites
            // the rest.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), e);
            if (mask == 0) {
                i += 16;
                o += 16;
                column += 16;
                continue;
            }
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            i += k;
            o += k;
            column += int(k);
            break;
        }
        if (i >= n)
            break;
#endif
        const auto e = static_cast<unsigned char>(in[i++] + 42);
        if (NeedsEscape(e)) {
            out[o++] = '=';
            out[o++] = static_cast<unsigned char>(e + 64);
            column += 2;
        } else {
            out[o++] = e;
            ++column;
        }
        if (column >= lineLength) {
            out[o++] = '\r';
            out[o++] = '\n';
            column = 0;
        }
    }
    return o;
}

void TyEncoder::SetActive(bool active)
{
    // Only a change from false to true does anything, so a call made during a run, or setting
    // false, returns at once.
    if (!active || m_active)
        return;
    m_active = true;
    struct Inactive {
        bool &flag;
        // Clears the flag when Run returns or throws, so a failed run can be started again.
        ~Inactive() { flag = false; }
    } inactive{m_active};
    Run();
}

void TyEncoder::Run()
{
    QFile input(InputFilename);
    if (InputFilename.isEmpty() || QFileInfo(InputFilename).isDir() || !input.open(QIODevice::ReadOnly))
        throw EyEncoder(QStringLiteral("Input file not found: %1").arg(InputFilename));
    const qint64 size = input.size();
    QString output = OutputFilename;
    // Only the file name of OutputFilename is kept; its folder is replaced by the input file's
    // folder.
    if (EncodeToInputFolder)
        output = QFileInfo(InputFilename).absolutePath() + u'/' + QFileInfo(OutputFilename).fileName();
    // An empty input writes nothing and fires no callback, not even the check for a missing output
    // name.
    if (size == 0)
        return;

    const qint64 partSize = MultiPart && PartSize > 0 ? PartSize : size;
    // Rounds up: a size of 1000 with parts of 300 gives 4 parts, the last one holding 100 bytes.
    const qint64 totalParts = MultiPart ? (size + partSize - 1) / partSize : 1;
    const qint64 block = std::min(size, kBlockSize);
    std::unique_ptr<unsigned char[]> in(new (std::nothrow) unsigned char[std::size_t(block)]);
    // Room for one encoded block plus a trailer, a header and a part line.
    Sink sink(YencEncodeBound(std::size_t(block), LineLength) + 1024 + 2 * std::size_t(output.size()));
    if (!in || !sink.ok())
        throw EyEncoder(QStringLiteral("Insufficient memory to allocate buffers"));

    bool abort = false;
    if (OnProgress) {
        OnProgress(0, abort);
        if (abort)
            return;
    }
    // This check follows the first progress callback, so an abort at 0% never reaches it.
    if (OutputFilename.isEmpty())
        throw EyEncoder(QStringLiteral("Must specify output filename"));

    const QByteArray bareName = QFileInfo(InputFilename).fileName().toUtf8();
    qint64 part = 1;
    qint64 partBytes = 0;
    std::uint32_t fileCrc = 0;
    std::uint32_t partCrc = 0;
    int column = 0;

    auto startPart = [&] {
        // Part names come from the output path used as a pattern, e.g. "x.%03d" becomes "x.007"
        // for part 7.
        const QString name = MultiPart ? FormatPartFileName(output, part) : output;
        sink.open(name);
        if (part == 1 && OnStartFileEncode)
            OnStartFileEncode(InputFilename);
        if (MultiPart && OnStartPartEncode)
            OnStartPartEncode(name, part);
        QByteArray head = "=ybegin";
        if (MultiPart)
            head += " part=" + QByteArray::number(part) + " total=" + QByteArray::number(totalParts);
        head += " line=" + QByteArray::number(LineLength) + " size=" + QByteArray::number(size) + " name=" + bareName
            + " \r\n";
        if (MultiPart) {
            // Begin and end are 1-based and inclusive: with parts of 300 in a file of 1000, part 4
            // gives begin=901 and end=1000.
            head += "=ypart begin=" + QByteArray::number(partSize * (part - 1) + 1)
                + " end=" + QByteArray::number(std::min(partSize * part, size)) + "\r\n";
        }
        sink.append(head);
        column = 0;
        partBytes = 0;
        partCrc = 0;
    };
    auto endPart = [&](bool last) {
        // The leading CRLF ends the last data line before the =yend line.
        QByteArray tail = "\r\n=yend size=";
        if (!MultiPart) {
            tail += QByteArray::number(size) + " crc32=" + Hex8(fileCrc);
        } else {
            tail += QByteArray::number(partBytes) + " part=" + QByteArray::number(part) + " pcrc32=" + Hex8(partCrc);
            // Only the last part carries the whole-file checksum, because only then has fileCrc
            // seen every byte.
            if (last)
                tail += " crc32=" + Hex8(fileCrc);
        }
        tail += "\r\n";
        sink.append(tail);
        const QString name = sink.name();
        // The file is closed before OnDonePartEncode runs, so the callback sees it complete.
        sink.close();
        if (MultiPart && OnDonePartEncode)
            OnDonePartEncode(name, part);
    };

    startPart();

    qint64 done = 0;
    qint64 nextProgress = kProgressStep;
    while (done < size) {
        const qint64 got = input.read(reinterpret_cast<char *>(in.get()), block);
        if (got <= 0)
            break; // the file shrank under us; what was read is encoded
        qint64 offset = 0;
        while (offset < got) {
            // A new part starts only when more bytes remain to encode, so a file of exactly 600
            // bytes in parts of 300 ends after part 2 with no empty part 3.
            if (partBytes == partSize) {
                endPart(false);
                ++part;
                startPart();
            }
            // A slice ends at the part's end and at the next progress mark.
            qint64 slice = std::min(got - offset, partSize - partBytes);
            // The max with 1 keeps the slice from becoming zero or negative once done has passed
            // the mark.
            slice = std::min(slice, std::max<qint64>(1, nextProgress - done));
            const unsigned char *p = in.get() + offset;
            // The part checksum matters only with parts; while both run over
            // the same bytes (the first part) one pass serves both.
            if (!MultiPart) {
                fileCrc = Crc32Update(fileCrc, p, std::size_t(slice));
            } else if (partCrc == fileCrc) {
                partCrc = fileCrc = Crc32Update(fileCrc, p, std::size_t(slice));
            } else {
                partCrc = Crc32Update(partCrc, p, std::size_t(slice));
                fileCrc = Crc32Update(fileCrc, p, std::size_t(slice));
            }
            const std::size_t bound = YencEncodeBound(std::size_t(slice), LineLength);
            // Flushes first so the worst-case encoded slice, plus a margin, fits behind the
            // buffered bytes.
            if (sink.space() < bound + 512)
                sink.flush();
            sink.advance(EncodeYencData(p, std::size_t(slice), sink.tail(), LineLength, column));
            // Hand the output over while it is still in the cache.
            if (sink.used() >= kFlushSize)
                sink.flush();
            offset += slice;
            partBytes += slice;
            done += slice;
            if (done >= nextProgress) {
                nextProgress = done + kProgressStep;
                if (OnProgress) {
                    OnProgress(PercentOf(size, done), abort);
                    if (abort) {
                        // An abort flushes what is buffered and leaves the part file without its
                        // =yend line; no done callback fires.
                        sink.close();
                        return;
                    }
                }
            }
        }
    }
    if (OnProgress)
        OnProgress(100, abort);
    endPart(true);
    input.close();
    if (OnDoneFileEncode)
        OnDoneFileEncode(InputFilename);
}

} // namespace vantor
