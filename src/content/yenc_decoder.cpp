/*
 * Decodes yEnc-encoded data found in one or more input files into output files. SetActive starts
 * Run, which resets the per-run state, allocates an input block and an output block, and calls
 * DecodeFile for each input. DecodeFile reads the input block by block. In search mode it looks
 * for "=y" keyword lines; in data mode it decodes bytes into the output buffer. HandleKeyword
 * parses each keyword line: ybegin and ypart open or position the output, and yend compares the
 * collected header fields with the checksums computed in FlushOutputBuffer and reports the result.
 * Per-file counters in m_stats tie multi-part files together, and an abort raised through
 * OnProgress unwinds to Run as Abort.
 */
#include "content/yenc_decoder.h"

#include "base/utils.h"
#include "content/crc32.h"

#include <QFileInfo>
#include <cstdarg>
#include <cstring>
#include <new>

namespace vantor {

TyDecoder::TyDecoder() = default;
TyDecoder::~TyDecoder() = default;

// An empty path stays empty, so output names are used as they stand; any other path gets a
// trailing slash so that a file name can be appended directly.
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

// Formatting happens only when a listener is set, so the vasprintf cost is skipped otherwise.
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

// Only a change from inactive to active does anything: a nested call during a run returns at once,
// and SetActive(false) cannot stop a run. The guard object clears m_active on every exit from Run,
// including exceptions.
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

// The value -1 means "not given in any header"; CheckKeywords and ReportDone test for it.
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

    // nothrow allocation turns a failed allocation into an EyDecoder with a readable text instead
    // of std::bad_alloc.
    m_in.reset(new (std::nothrow) unsigned char[kBlockSize]);
    m_out.reset(new (std::nothrow) unsigned char[kBlockSize]);
    if (!m_in || !m_out) {
        m_in.reset();
        m_out.reset();
        throw EyDecoder(QStringLiteral("Insufficient memory to allocate buffers"));
    }
    // Every exit path closes both files and frees the buffers. Closing the output flushes any
    // pending bytes first, so this must run before the buffers are reset.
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
    // Files whose final part never triggered a report are reported here. They count as complete
    // only if the last part was seen and the number of parts processed equals the highest part
    // number. For example, parts 1 and 3 of 3 give 2 processed against a highest of 3, so the file
    // is incomplete. After an abort this report is skipped.
    for (auto it = m_stats.cbegin(); it != m_stats.cend(); ++it) {
        const FileStats &e = it.value();
        if (!e.reported && OnDoneDecode)
            OnDoneDecode(it.key(), e.lastSeen && e.processed == e.highestPart, e.corrupt > 0, e.fileSize);
    }
    m_stats.clear();
    Debug(QStringLiteral("end decode"));
    Debug(QStringLiteral("done"));
}

// Positions are absolute file offsets, which lets callers re-read from the middle of the previous
// block. m_blockFull records whether more input may follow. A failed seek or end of file leaves
// m_blockLen at 0 and returns false.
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

// Throttles the callback to one call per kProgressStep bytes. An abort request throws Abort, which
// only Run catches.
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
    // Per-input state is reset here; the output file and checksums carry over, so a file's parts
    // may span several inputs.
    m_sawBegin = false;
    m_mode = Mode::Search;
    m_escaped = false;
    m_keywordAtStart = false;
    m_nextProgress = kProgressStep;

    bool more = ReadBlock(0);
    Debug(QStringLiteral("enter decode loop"));
    // The loop ends when a short block has been used up, because a short read means the end of the
    // input.
    while (more) {
        // A keyword line split across two blocks was re-read so that it now starts at offset 0.
        if (m_keywordAtStart) {
            m_keywordAtStart = false;
            HandleKeyword(0, m_mode == Mode::Data);
            continue;
        }
        if (m_mode == Mode::Data && m_pos < m_blockLen) {
            if (m_outLen == kBlockSize)
                FlushOutputBuffer();
            // The chunk is limited by the free room in the output buffer and by the next progress
            // point, but always covers at least one byte. With m_pos = 100 and a progress point
            // already passed, the limit is 101.
            qint64 limit = std::min<qint64>(m_blockLen, m_pos + (kBlockSize - m_outLen));
            limit = std::min<qint64>(limit, std::max<qint64>(m_pos + 1, m_nextProgress - m_blockPos));
            Debugf("decodeBuffer(%lld,%lld)", qint64(m_pos), qint64(limit - m_pos));
            // m_escaped carries a trailing "=" over into the next chunk, so an escape split
            // between calls still decodes correctly.
            const YencDataResult r = DecodeYencData(m_in.get() + m_pos, std::size_t(limit - m_pos),
                                                    m_out.get() + m_outLen, m_escaped);
            m_pos += qsizetype(r.consumed);
            m_outLen += qsizetype(r.produced);
            // Checksum and write the output while it is still in the cache.
            if (m_outLen >= kFlushSize)
                FlushOutputBuffer();
            Progress(m_blockPos + m_pos);
            if (r.keyword) {
                // Pending output is flushed before the keyword is handled, so the checksums that
                // yend compares already include this part's data.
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
                // found holds the index of the "y" that follows the "="; HandleKeyword expects the
                // keyword line to start there.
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
                // The new block starts at the trailing "=", so the next search sees "=y" at offset
                // 0 and 1.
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
    // An input with no ybegin line produces only this notice, not an error.
    if (!m_sawBegin && OnNotice)
        OnNotice(QStringLiteral("No yEncoded data found in input file: ") + inputName);
}

// The keyword line runs from yPos up to the next LF, without a trailing CR. If a full block has no
// LF and the keyword does not start the block, the block is re-read from the keyword so that the
// whole line fits. If the keyword already starts the block, the line is longer than a block, and
// only what is present is parsed.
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
    // Decoding resumes after the line, whatever keyword it turns out to be.
    m_pos = next;

    std::function<void(const QString &)> debug;
    if (OnDebugMessage)
        debug = OnDebugMessage;
    TyKeyword kw = ParseYencKeyword(line, debug);
    switch (kw.kind) {
    case TyKeyword::Begin: {
        // All slots are cleared so that no ypart or yend from an earlier file is mixed into this
        // file's CheckKeywords.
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
        // A ypart without a part number inherits the one from ybegin.
        if (kw.part == -1)
            kw.part = m_slots[TyKeyword::Begin].part;
        m_slots[TyKeyword::Part] = kw;
        // The stats are keyed by the current file name; highestPart and processed together decide
        // completeness in ReportDone and Run.
        FileStats &e = m_stats[m_filename];
        e.highestPart = std::max(e.highestPart, kw.part);
        ++e.processed;
        // Only the part checksum restarts here; the file checksum keeps accumulating since ybegin.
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
    // An unknown keyword line is skipped, and decoding continues in the mode it was found in.
    default:
        m_slots[TyKeyword::Unknown] = kw;
        m_mode = fromData ? Mode::Data : Mode::Search;
        break;
    }
}

// If the same name is already open, the handle is kept, so consecutive parts of one file share it.
// ReadWrite keeps the existing content, which lets parts from separate inputs land at their own
// offsets.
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

// yEnc offsets are 1-based: begin 1 maps to offset 0. With a declared size of 1000, begin 901
// seeks to 900, while begin 1001 gives 1000 >= 1000, so that part is discarded. Pending output is
// flushed first so that it lands at the previous position.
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
    // Without an open output the data is still decoded and checksummed, just not written.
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
    // The checksums are updated even while a part is discarded, so CheckKeywords can still compare
    // them.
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
        // A short write is recorded as a part fault and reported as corruption at the next yend.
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
    // Pending bytes are flushed only while the output buffer still exists.
    if (m_out)
        FlushOutputBuffer();
    Debug(QStringLiteral("close output file"));
    m_output.close();
    m_outName.clear();
}

// m_fileCorrupt stays set for the rest of the run, while m_thisCorrupt covers only the current
// yend. If several faults occur, the last reason wins.
void TyDecoder::SetCorrupt(const QString &reason)
{
    Debug(QStringLiteral("CheckKeywords(): setting corrupt (%1)").arg(reason));
    m_fileCorrupt = true;
    m_thisCorrupt = true;
    m_corruptReason = reason;
}

// The first pass merges the fields of the ybegin, ypart and yend slots in slot order, with later
// slots overriding earlier ones. The second pass checks them: against the part checksum and part
// length when a part number is known, and otherwise against the file checksum and the declared
// size.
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
            // The range is inclusive: begin 1 and end 384000 give a part size of 384000, which a
            // yend size must match.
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
    // A seek or write fault is applied last, so its text becomes the reported reason.
    if (!m_partFault.isEmpty())
        SetCorrupt(m_partFault);
}

// A file without ypart is reported as done at once. A part is counted into the file's stats and
// reported through OnDonePart. The whole file is reported once, when a part ending at the file
// size has been seen and processed equals highestPart. For parts arriving in the order 5, 1, 2, 3,
// 4, that happens after part 4.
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
        // The corrupt flag covers this part and any earlier corrupt part of the same file.
        OnDoneDecode(name, true, m_thisCorrupt || e.corrupt > 0, m_fileSize);
    }
}

} // namespace vantor
