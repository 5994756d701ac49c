#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vantor {

// Raised by the yEnc decoder with one of its fixed texts.
class EyDecoder : public std::runtime_error {
public:
    explicit EyDecoder(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// One parsed "=y..." line. Every value is -1 (name empty) when the line did not give it.
struct TyKeyword {
    enum Kind { Unknown = 0, Begin = 1, End = 2, Part = 3 };
    int kind = Unknown;
    qint64 line = -1;
    qint64 size = -1;
    QByteArray name;
    qint64 crc32 = -1; // 0 .. 0xFFFFFFFF, so a real checksum of FFFFFFFF is not mistaken for "none"
    qint64 total = -1;
    qint64 part = -1;
    qint64 pcrc32 = -1;
    qint64 begin = -1;
    qint64 end = -1;
};

// Parses a keyword line given without its leading "=" and without its line
// break. Complaints go to debug (may be empty).
TyKeyword ParseYencKeyword(const QByteArray &line, const std::function<void(const QString &)> &debug = {});

// The decoding state of a data stretch; kept across calls so an escape may
// straddle a block boundary.
struct YencDataResult {
    std::size_t consumed = 0; // input bytes used (a stopping "y" is not consumed)
    std::size_t produced = 0; // output bytes written
    bool keyword = false;     // stopped at an escaped "y": in[consumed] is that "y"
};
// Decodes yEnc data from in[0..n) into out, which must have room for n bytes.
// CR and LF are skipped; "=" escapes the next byte; an escaped "y" ends the data.
YencDataResult DecodeYencData(const unsigned char *in, std::size_t n, unsigned char *out, bool &escaped);

// Turns yEnc-encoded text files back into the files they encode. Parts land at
// the offsets their part lines give, so parts may come in any order and spread
// over any number of input files. Setting Active runs the whole decode on the
// calling thread.
class TyDecoder {
public:
    TyDecoder();
    ~TyDecoder();
    TyDecoder(const TyDecoder &) = delete;
    TyDecoder &operator=(const TyDecoder &) = delete;

    QStringList InputFileList;
    bool DecodeToInputFolder = false;
    QString OutputPath() const { return m_outputPath; }
    void SetOutputPath(const QString &path);
    bool Active() const { return m_active; }
    void SetActive(bool active); // true runs the decode; throws EyDecoder

    // Results (from the keyword lines; -1 when they did not say).
    QString Filename() const { return m_filename; }
    bool MultiPart() const { return m_multiPart; }
    qint64 PartNo() const { return m_partNo; }
    qint64 TotalParts() const { return m_totalParts; }
    qint64 PartSize() const { return m_partSize; }
    qint64 FileSize() const { return m_fileSize; }
    qint64 PartCRC32() const { return m_partCrc; }
    qint64 FileCRC32() const { return m_fileCrc; }
    std::uint32_t CalcPartCRC32() const { return m_calcPartCrc; }
    std::uint32_t CalcFileCRC32() const { return m_calcFileCrc; }
    bool FileCorrupt() const { return m_fileCorrupt; }
    QString CorruptReason() const { return m_corruptReason; }

    std::function<void(int percent, bool &abort)> OnProgress;
    std::function<void(const QString &fileName, qint64 part)> OnStartPart;
    std::function<void(const QString &fileName, bool corrupt, qint64 part)> OnDonePart;
    std::function<void(const QString &fileName, bool complete, bool corrupt, qint64 fileSize)> OnDoneDecode;
    std::function<void(const QString &text)> OnNotice;
    std::function<void(const QString &text)> OnDebugMessage;

    static constexpr qsizetype kBlockSize = 0x200000;
    static constexpr qint64 kPadBlock = 524288;
    static constexpr qint64 kProgressStep = 150000;
    static constexpr qsizetype kFlushSize = 256 * 1024; // output written in blocks of about this size

private:
    struct FileStats {
        qint64 highestPart = 0;
        qint64 processed = 0;
        qint64 corrupt = 0;
        bool lastSeen = false;
        bool reported = false;
        qint64 fileSize = -1;
    };
    enum class Mode { Search, Data };
    class Abort {};

    void Run();
    void DecodeFile(const QString &inputName);
    bool ReadBlock(qint64 filePos);
    void HandleKeyword(qsizetype yPos, bool fromData);
    void OpenOutputFile(const QByteArray &name);
    void SeekOutput(qint64 begin);
    void FlushOutputBuffer();
    void CloseOutput();
    void CheckKeywords();
    void ReportDone();
    void ResetFileResults();
    void SetCorrupt(const QString &reason);
    void Progress(qint64 position);
    void Debug(const QString &text) const;
    void Debugf(const char *format, ...) const;

    QString m_outputPath;
    bool m_active = false;

    QString m_filename;
    bool m_multiPart = false;
    qint64 m_partNo = -1;
    qint64 m_totalParts = -1;
    qint64 m_partSize = -1;
    qint64 m_fileSize = -1;
    qint64 m_partCrc = -1;
    qint64 m_fileCrc = -1;
    std::uint32_t m_calcPartCrc = 0;
    std::uint32_t m_calcFileCrc = 0;
    bool m_fileCorrupt = false;
    QString m_corruptReason;

    // Working state of one run.
    std::unique_ptr<unsigned char[]> m_in;
    std::unique_ptr<unsigned char[]> m_out;
    QFile m_input;
    qint64 m_inputSize = 0;
    qint64 m_blockPos = 0;  // file position of m_in[0]
    qsizetype m_blockLen = 0;
    bool m_blockFull = false; // the block was read full, so more may follow
    qsizetype m_pos = 0;
    qint64 m_nextProgress = 0;
    Mode m_mode = Mode::Search;
    bool m_escaped = false;
    bool m_keywordAtStart = false; // m_in[0] is the "y" of a keyword whose "=" came earlier
    bool m_sawBegin = false;

    QFile m_output;
    QByteArray m_outName;
    qsizetype m_outLen = 0;
    bool m_discard = false; // the current part has no valid place in the output

    TyKeyword m_slots[4];
    QString m_partFault;  // why the current part cannot be trusted beyond its checksums
    bool m_thisCorrupt = false;
    qint64 m_partEnd = -1;
    QHash<QString, FileStats> m_stats;
};

} // namespace vantor
