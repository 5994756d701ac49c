#include "content/yenc_decoder.h"

#include "base/utils.h"
#include "content/crc32.h"

#include <QFileInfo>
#include <array>
#include <cstdarg>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// ---------------------------------------------------------------------------

TyDecoder::TyDecoder() = default;
TyDecoder::~TyDecoder() = default;

void TyDecoder::SetOutputPath(const QString &path)
{
    m_outputPath = path;
    if (!m_outputPath.isEmpty() && !m_outputPath.endsWith(u'/'))
        m_outputPath += u'/';
}

void TyDecoder::Debug(const QString &text) const
{
    if (OnDebugMessage)
        OnDebugMessage(text);
}

void TyDecoder::Debugf(const char *format, ...) const
{
    if (!OnDebugMessage)
        return;
    va_list ap;
    va_start(ap, format);
    const QString text = QString::vasprintf(format, ap);
    va_end(ap);
    OnDebugMessage(text);
}

void TyDecoder::SetActive(bool active)
{
    if (!active || m_active)
        return;
    m_active = true;
    struct Inactive {
        bool &flag;
        ~Inactive() { flag = false; }
    } inactive{m_active};
    Run();
}

void TyDecoder::ResetFileResults()
{
    m_filename.clear();
    m_multiPart = false;
    m_partNo = m_totalParts = m_partSize = m_fileSize = m_partCrc = m_fileCrc = -1;
    m_partEnd = -1;
}

void TyDecoder::Run()
{
    Debug(QStringLiteral("activated"));
    ResetFileResults();
    m_calcPartCrc = m_calcFileCrc = 0;
    m_fileCorrupt = false;
    m_corruptReason.clear();
    m_stats.clear();
    for (auto &slot : m_slots)
        slot = TyKeyword();
    m_outName.clear();
    m_outLen = 0;
    m_discard = false;
    m_partFault.clear();

    m_in.reset(new (std::nothrow) unsigned char[kBlockSize]);
    m_out.reset(new (std::nothrow) unsigned char[kBlockSize]);
    if (!m_in || !m_out) {
        m_in.reset();
        m_out.reset();
        throw EyDecoder(QStringLiteral("Insufficient memory to allocate buffers"));
    }
    auto release = [this] {
        if (m_input.isOpen())
            m_input.close();
        CloseOutput();
        m_in.reset();
        m_out.reset();
    };
    try {
        for (const QString &name : std::as_const(InputFileList))
            DecodeFile(name);
    } catch (const Abort &) {
        Debug(QStringLiteral("user abort"));
        release();
        return;
    } catch (...) {
        release();
        throw;
    }
    release();
    for (auto it = m_stats.cbegin(); it != m_stats.cend(); ++it) {
        const FileStats &e = it.value();
        if (!e.reported && OnDoneDecode)
            OnDoneDecode(it.key(), e.lastSeen && e.processed == e.highestPart, e.corrupt > 0, e.fileSize);
    }
    m_stats.clear();
    Debug(QStringLiteral("end decode"));
    Debug(QStringLiteral("done"));
}

bool TyDecoder::ReadBlock(qint64 filePos)
{
    m_blockLen = 0;
    m_blockFull = false;
    m_pos = 0;
    if (!m_input.seek(filePos))
        return false;
    const qint64 n = m_input.read(reinterpret_cast<char *>(m_in.get()), kBlockSize);
    if (n <= 0) {
        Debug(QStringLiteral("eof detected, bailing"));
        return false;
    }
    m_blockPos = filePos;
    m_blockLen = qsizetype(n);
    m_blockFull = n == kBlockSize;
    Debugf("read %lld bytes, fp@%lld", n, filePos + n);
    return true;
}

void TyDecoder::Progress(qint64 position)
{
    if (position < m_nextProgress)
        return;
    m_nextProgress = position + kProgressStep;
    if (!OnProgress)
        return;
    bool abort = false;
    OnProgress(PercentOf(m_inputSize, position), abort);
    if (abort)
        throw Abort();
}

void TyDecoder::DecodeFile(const QString &inputName)
{
    Debug(QStringLiteral("DecodeFile() init"));
    Debugf("ibs=(%lld) obs=(%lld)", qint64(kBlockSize), qint64(kBlockSize));
    Debug(QStringLiteral("if=(%1)").arg(inputName));
    m_input.setFileName(inputName);
    if (inputName.isEmpty() || QFileInfo(inputName).isDir() || !m_input.open(QIODevice::ReadOnly))
        throw EyDecoder(QStringLiteral("Input file not found: %1").arg(inputName));
    m_inputSize = m_input.size();
    Debugf("ifs=(%lld)", m_inputSize);
    if (DecodeToInputFolder)
        SetOutputPath(QFileInfo(inputName).absolutePath());
    if (OnProgress) {
        bool abort = false;
        OnProgress(0, abort);
        if (abort)
            throw Abort();
    }
    m_sawBegin = false;
    m_mode = Mode::Search;
    m_escaped = false;
    m_keywordAtStart = false;
    m_nextProgress = kProgressStep;

    bool more = ReadBlock(0);
    Debug(QStringLiteral("enter decode loop"));
    while (more) {
        if (m_keywordAtStart) {
            m_keywordAtStart = false;
            HandleKeyword(0, m_mode == Mode::Data);
            continue;
        }
        if (m_mode == Mode::Data && m_pos < m_blockLen) {
            if (m_outLen == kBlockSize)
                FlushOutputBuffer();
            qint64 limit = std::min<qint64>(m_blockLen, m_pos + (kBlockSize - m_outLen));
            limit = std::min<qint64>(limit, std::max<qint64>(m_pos + 1, m_nextProgress - m_blockPos));
            Debugf("decodeBuffer(%lld,%lld)", qint64(m_pos), qint64(limit - m_pos));
            const YencDataResult r = DecodeYencData(m_in.get() + m_pos, std::size_t(limit - m_pos),
                                                    m_out.get() + m_outLen, m_escaped);
            m_pos += qsizetype(r.consumed);
            m_outLen += qsizetype(r.produced);
            // Checksum and write the output while it is still in the cache.
            if (m_outLen >= kFlushSize)
                FlushOutputBuffer();
            Progress(m_blockPos + m_pos);
            if (r.keyword) {
                FlushOutputBuffer();
                m_mode = Mode::Search;
                HandleKeyword(m_pos, true);
            }
            continue;
        }
        if (m_mode == Mode::Search && m_pos < m_blockLen) {
            const unsigned char *base = m_in.get();
            const unsigned char *p = base + m_pos;
            const unsigned char *end = base + m_blockLen;
            qsizetype found = -1;
            while (p < end) {
                p = static_cast<const unsigned char *>(std::memchr(p, '=', std::size_t(end - p)));
                if (!p)
                    break;
                if (p + 1 < end && p[1] == 'y') {
                    found = p + 1 - base;
                    break;
                }
                if (p + 1 == end && m_blockFull) {
                    // An "=" as the last byte may start a keyword that the next
                    // block completes: read again from the "=".
                    found = -2;
                    break;
                }
                ++p;
            }
            if (found >= 0) {
                Debug(QStringLiteral("FindNextKeyword ret 1"));
                HandleKeyword(found, false);
                continue;
            }
            Debug(QStringLiteral("no kwd this buf, next"));
            Progress(m_blockPos + m_blockLen);
            if (found == -2) {
                more = ReadBlock(m_blockPos + m_blockLen - 1);
                continue;
            }
        }
        // The block is used up.
        more = m_blockFull && ReadBlock(m_blockPos + m_blockLen);
    }
    FlushOutputBuffer();
    Debug(QStringLiteral("close input file"));
    m_input.close();
    if (!m_sawBegin && OnNotice)
        OnNotice(QStringLiteral("No yEncoded data found in input file: ") + inputName);
}

void TyDecoder::HandleKeyword(qsizetype yPos, bool fromData)
{
    const unsigned char *base = m_in.get();
    const void *lf = std::memchr(base + yPos, '\n', std::size_t(m_blockLen - yPos));
    qsizetype lineEnd;
    qsizetype next;
    if (!lf) {
        if (m_blockFull && yPos > 0) {
            Debug(QStringLiteral("buf ends mid-keyword"));
            Debugf("reposition to fp@%lld", m_blockPos + yPos);
            // Start the next block at the keyword; the data mode in force
            // before it is kept for a keyword that turns out unknown.
            m_mode = fromData ? Mode::Data : Mode::Search;
            if (ReadBlock(m_blockPos + yPos))
                m_keywordAtStart = true;
            return;
        }
        // The line runs to the end of the input, or is longer than a whole
        // block: take what there is.
        lineEnd = next = m_blockLen;
    } else {
        lineEnd = static_cast<const unsigned char *>(lf) - base;
        next = lineEnd + 1;
    }
    if (lineEnd > yPos && base[lineEnd - 1] == '\r')
        --lineEnd;
    const QByteArray line(reinterpret_cast<const char *>(base + yPos), lineEnd - yPos);
    m_pos = next;

    std::function<void(const QString &)> debug;
    if (OnDebugMessage)
        debug = OnDebugMessage;
    TyKeyword kw = ParseYencKeyword(line, debug);
    switch (kw.kind) {
    case TyKeyword::Begin: {
        for (auto &slot : m_slots)
            slot = TyKeyword();
        m_slots[TyKeyword::Begin] = kw;
        m_sawBegin = true;
        ResetFileResults();
        if (!kw.name.isEmpty())
            m_filename = QString::fromUtf8(kw.name);
        m_partNo = kw.part;
        m_totalParts = kw.total;
        m_fileSize = kw.size;
        m_calcFileCrc = 0;
        m_calcPartCrc = 0;
        m_partFault.clear();
        m_discard = false;
        Debugf("ybegin - Size: %lld / Part: %lld / Total: %lld / Line: %lld / File: %s", kw.size, kw.part,
               kw.total, kw.line, kw.name.constData());
        if (!kw.name.isEmpty())
            OpenOutputFile(kw.name);
        if (kw.begin != -1)
            SeekOutput(kw.begin);
        m_mode = Mode::Data;
        m_escaped = false;
        break;
    }
    case TyKeyword::Part: {
        if (kw.part == -1)
            kw.part = m_slots[TyKeyword::Begin].part;
        m_slots[TyKeyword::Part] = kw;
        FileStats &e = m_stats[m_filename];
        e.highestPart = std::max(e.highestPart, kw.part);
        ++e.processed;
        m_calcPartCrc = 0;
        m_partFault.clear();
        m_discard = false;
        Debugf("ypart - Begin: %lld / End: %lld", kw.begin, kw.end);
        if (kw.part >= 0 && OnStartPart)
            OnStartPart(m_filename, kw.part);
        if (!kw.name.isEmpty())
            OpenOutputFile(kw.name);
        if (kw.begin != -1)
            SeekOutput(kw.begin);
        m_mode = Mode::Data;
        m_escaped = false;
        break;
    }
    case TyKeyword::End:
        m_slots[TyKeyword::End] = kw;
        Debugf("yend - Size: %lld / Part: %lld / PCRC: %.8llx / CRC: %.8llx", kw.size, kw.part, kw.pcrc32,
               kw.crc32);
        CheckKeywords();
        ReportDone();
        m_mode = Mode::Search;
        break;
    default:
        m_slots[TyKeyword::Unknown] = kw;
        m_mode = fromData ? Mode::Data : Mode::Search;
        break;
    }
}

void TyDecoder::OpenOutputFile(const QByteArray &name)
{
    if (m_output.isOpen() && name == m_outName) {
        Debug(QStringLiteral("OpenOutputFile(): no action"));
        return;
    }
    if (m_output.isOpen()) {
        Debug(QStringLiteral("OpenOutputFile: preclosing %1").arg(m_output.fileName()));
        CloseOutput();
    }
    const QString path = m_outputPath + QString::fromUtf8(name);
    Debug(QStringLiteral("OpenOutputFile(%1)").arg(path));
    m_output.setFileName(path);
    // The noise filter leaves no separator in a name, so only "." and ".."
    // could still point at a folder; they never name an output file.
    if (name == "." || name == ".." || QFileInfo(path).isDir() || !m_output.open(QIODevice::ReadWrite))
        throw EyDecoder(QStringLiteral("Could not create output file: %1").arg(path));
    m_outName = name;
}

void TyDecoder::SeekOutput(qint64 begin)
{
    FlushOutputBuffer();
    Debugf("SeekOutput(%lld)", begin);
    const qint64 target = begin - 1;
    const qint64 declared = m_slots[TyKeyword::Begin].size;
    // A part must start inside the file that the header declares. A header
    // that lies about either must not make us pad the output up to its word:
    // such a part is discarded and the file reported corrupt.
    if (begin < 1 || declared < 0 || target >= declared) {
        m_partFault = QStringLiteral("Invalid part begin");
        m_discard = true;
        return;
    }
    if (!m_output.isOpen())
        return;
    const qint64 current = m_output.size();
    if (current < target) {
        Debugf("pad %lld : %lld (%lld bytes)", current, target, target - current);
        // Extending the file fills the gap with zero bytes without writing
        // them one block at a time.
        if (!m_output.resize(target)) {
            m_partFault = QStringLiteral("Could not write output file");
            m_discard = true;
            return;
        }
    }
    Debugf("seek: %lld", target);
    if (!m_output.seek(target)) {
        m_partFault = QStringLiteral("Could not write output file");
        m_discard = true;
    }
}

void TyDecoder::FlushOutputBuffer()
{
    if (m_outLen == 0)
        return;
    // Both checksums restart at a ybegin and the part one again at its ypart,
    // which normally follows at once: while they agree one pass serves both.
    if (m_calcPartCrc == m_calcFileCrc) {
        m_calcPartCrc = m_calcFileCrc = Crc32Update(m_calcFileCrc, m_out.get(), std::size_t(m_outLen));
    } else {
        m_calcPartCrc = Crc32Update(m_calcPartCrc, m_out.get(), std::size_t(m_outLen));
        m_calcFileCrc = Crc32Update(m_calcFileCrc, m_out.get(), std::size_t(m_outLen));
    }
    if (m_output.isOpen() && !m_discard) {
        Debugf("FlushOutputBuffer() before write: fp@%lld", m_output.pos());
        const qint64 written = m_output.write(reinterpret_cast<const char *>(m_out.get()), m_outLen);
        if (written != m_outLen)
            m_partFault = QStringLiteral("Could not write output file");
        Debugf("FlushOutputBuffer() wrote %lld bytes: fp@%lld", written, m_output.pos());
    }
    m_outLen = 0;
}

void TyDecoder::CloseOutput()
{
    if (!m_output.isOpen())
        return;
    if (m_out)
        FlushOutputBuffer();
    Debug(QStringLiteral("close output file"));
    m_output.close();
    m_outName.clear();
}

void TyDecoder::SetCorrupt(const QString &reason)
{
    Debug(QStringLiteral("CheckKeywords(): setting corrupt (%1)").arg(reason));
    m_fileCorrupt = true;
    m_thisCorrupt = true;
    m_corruptReason = reason;
}

void TyDecoder::CheckKeywords()
{
    m_thisCorrupt = false;
    Debugf("CheckKeywords(): FCalcPartCRC32=(%.8x)", m_calcPartCrc);
    for (const TyKeyword &s : m_slots) {
        if (s.kind == TyKeyword::Unknown)
            continue;
        if (!s.name.isEmpty())
            m_filename = QString::fromUtf8(s.name);
        if (s.part >= 0 || s.total >= 0) {
            m_multiPart = true;
            if (s.part >= 0)
                m_partNo = s.part;
            if (s.total >= 0)
                m_totalParts = s.total;
        }
        if (s.pcrc32 != -1)
            m_partCrc = s.pcrc32;
        if (s.crc32 != -1)
            m_fileCrc = s.crc32;
        if (s.begin != -1 && s.end != -1) {
            m_partSize = s.end - s.begin + 1;
            m_partEnd = s.end;
        }
    }
    m_fileSize = m_slots[TyKeyword::Begin].size;
    const bool isPart = m_partNo >= 0;
    const QString partText = QString::number(m_partNo);
    for (const TyKeyword &s : m_slots) {
        if (s.kind == TyKeyword::Unknown)
            continue;
        if (s.pcrc32 != -1 && s.pcrc32 != qint64(m_calcPartCrc))
            SetCorrupt(QStringLiteral("Inconsistent CRC in part ") + partText);
        if (!isPart && s.crc32 != -1 && s.crc32 != m_fileCrc)
            SetCorrupt(QStringLiteral("Inconsistent file CRC"));
        if (s.begin != -1 && s.end != -1 && (s.end < s.begin || m_partSize <= 0))
            SetCorrupt(QStringLiteral("Invalid part length"));
        if (isPart && s.kind == TyKeyword::End && s.size != -1 && s.size != m_partSize)
            SetCorrupt(QStringLiteral("Invalid part length"));
        if (!isPart && s.size != -1 && s.size != m_fileSize)
            SetCorrupt(QStringLiteral("Invalid file size"));
    }
    if (!isPart && m_fileCrc != qint64(m_calcFileCrc))
        SetCorrupt(QStringLiteral("Bad CRC"));
    if (isPart) {
        Debugf("orig PCRC32: (%.8llx) / calc PCRC32=(%.8x)  partsize=%lld", m_partCrc, m_calcPartCrc, m_partSize);
        if (m_partCrc != qint64(m_calcPartCrc))
            SetCorrupt(QStringLiteral("Bad CRC in part ") + partText);
    }
    if (!m_partFault.isEmpty())
        SetCorrupt(m_partFault);
}

void TyDecoder::ReportDone()
{
    const QString name = m_filename;
    if (m_slots[TyKeyword::Part].kind != TyKeyword::Part) {
        if (OnDoneDecode)
            OnDoneDecode(name, true, m_thisCorrupt, m_fileSize);
        return;
    }
    FileStats &e = m_stats[name];
    e.fileSize = m_fileSize;
    if (m_thisCorrupt)
        ++e.corrupt;
    if (m_partEnd >= 0 && m_partEnd == m_fileSize) {
        Debugf("this part end (%lld) = total file size (%lld)", m_partEnd, m_fileSize);
        e.lastSeen = true;
    }
    Debugf("FILE: %s Part#%lld Total: %lld Processed: %lld Corrupt: %lld LastProcessed: %s  PartEnd: %lld "
           "FileSize: %lld",
           name.toUtf8().constData(), m_partNo, m_totalParts, e.processed, e.corrupt, e.lastSeen ? "Yes" : "No",
           m_partEnd, m_fileSize);
    Debugf("orig PCRC32: (%.8llx) / calc PCRC32=(%.8x)", m_partCrc, m_calcPartCrc);
    if (OnDonePart)
        OnDonePart(name, m_thisCorrupt, m_partNo);
    if (OnDoneDecode && !e.reported && e.lastSeen && e.processed == e.highestPart) {
        Debugf("processed %lld parts, assuming done", e.processed);
        e.reported = true;
        OnDoneDecode(name, true, m_thisCorrupt || e.corrupt > 0, m_fileSize);
    }
}

} // namespace vantor
