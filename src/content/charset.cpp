/*
 * Maps charset names and labels to integer identifiers and converts text to and from Unicode by
 * identifier. Identifiers 0 to kFixedCount-1 index the kFixed table; any other name ICU knows gets
 * a dynamic identifier from CharsetFirstDynamicId upward, registered once in a process-wide
 * Registry that keeps the canonical ICU name, an upper-case preferred name and whether the charset
 * reads ASCII as itself. ToUnicode and FromUnicode handle UTF-8, Latin-1, CP-895 and modified
 * UTF-7 directly (ToUnicode also Windows-1252), and otherwise ask converterFor for a per-thread
 * ICU converter cached by identifier. A dynamic identifier can only be converted after a name
 * lookup has registered it, since only the Registry knows its ICU name.
 */
#include "content/charset.h"

#include "base/log.h"
#include "content/article_lines.h"
#include "content/charset_tables.h"

#include <QMutex>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace vantor {

namespace {

struct FixedCharset {
    const char *name;    // what CharsetName gives
    const char *icuName; // what ICU opens; nullptr for our own converters
};

// Index = identifier. The names are the preferred MIME names where one exists.
const FixedCharset kFixed[] = {
    {"ISO-8859-1", "ISO-8859-1"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-9", "ISO-8859-9"},
    {"ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"WINDOWS-1250", "windows-1250"},
    {"WINDOWS-1251", "windows-1251"},
    {"WINDOWS-1252", "windows-1252"},
    {"WINDOWS-1253", "windows-1253"},
    {"WINDOWS-1254", "windows-1254"},
    {"WINDOWS-1255", "windows-1255"},
    {"WINDOWS-1256", "windows-1256"},
    {"WINDOWS-1257", "windows-1257"},
    {"WINDOWS-1258", "windows-1258"},
    {"KOI8-R", "KOI8-R"},
    {"CP-895", nullptr},
    {"IBM852", "ibm-852"},
    {"ISO-10646-UCS-2", "UTF-16BE"},
    {"ISO-10646-UCS-4", "UTF-32BE"},
    {"UTF-8", "UTF-8"},
    {"UTF-7", "UTF-7"},
    {"mUTF-7", nullptr},
};
// Number of fixed identifiers; any identifier outside 0 .. kFixedCount-1 is treated as a dynamic
// one and looked up in the Registry.
constexpr int kFixedCount = int(sizeof(kFixed) / sizeof(kFixed[0]));

// A charset ICU knows but kFixed does not; Registry::dynamic hands out copies, never references.
struct DynamicCharset {
    std::string canonical; // ICU's converter name, what we open
    QString name;          // preferred name, upper case
    // Set once by probeAsciiCompatible when the entry is created; IsAsciiCompatible returns it.
    bool asciiCompatible = false;
};

// ICU canonical converter name -> identifier. The fixed part is built once;
// the dynamic part grows under the lock and is never shrunk, so identifiers
// stay valid for the life of the process.
class Registry {
public:
    // A function-local static, so the constructor's fixed map is built once, on first use, and its
    // initialisation is thread-safe by the language rules.
    static Registry &instance()
    {
        static Registry r;
        return r;
    }

    // Gives the identifier for an ICU canonical name: the fixed one when the name maps to a kFixed
    // row (or to US-ASCII, which maps to ISO-8859-1), else an existing or newly created dynamic
    // one.
    int lookupCanonical(const char *canonical)
    {
        // m_fixed is written only in the constructor, so it is read without the lock.
        const auto fixed = m_fixed.find(canonical);
        if (fixed != m_fixed.end())
            return fixed->second;
        // The second lookup and the append share one lock, so two threads asking for the same new
        // name get the same identifier.
        QMutexLocker lock(&m_lock);
        const auto dyn = m_dynamicIds.find(canonical);
        if (dyn != m_dynamicIds.end())
            return dyn->second;
        DynamicCharset entry;
        entry.canonical = canonical;
        UErrorCode err = U_ZERO_ERROR;
        // The preferred name is the MIME standard name, else the IANA one, else the canonical name
        // itself; each failed query resets err before the next.
        const char *preferred = ucnv_getStandardName(canonical, "MIME", &err);
        if (!preferred || U_FAILURE(err)) {
            err = U_ZERO_ERROR;
            preferred = ucnv_getStandardName(canonical, "IANA", &err);
        }
        if (!preferred || U_FAILURE(err))
            preferred = canonical;
        entry.name = QString::fromLatin1(preferred).toUpper();
        entry.asciiCompatible = probeAsciiCompatible(canonical);
        // Identifiers follow vector position: the first dynamic entry gets CharsetFirstDynamicId,
        // the third CharsetFirstDynamicId + 2, and dynamic() reverses this by subtracting.
        const int id = CharsetFirstDynamicId + int(m_dynamic.size());
        m_dynamic.push_back(std::move(entry));
        m_dynamicIds.emplace(canonical, id);
        return id;
    }

    // Copies the entry out under the lock because a later push_back may reallocate m_dynamic;
    // returns false for any identifier outside the dynamic range, fixed ones included.
    bool dynamic(int id, DynamicCharset *out)
    {
        QMutexLocker lock(&m_lock);
        // Done in qsizetype so that a negative id gives a negative index instead of wrapping.
        const qsizetype index = qsizetype(id) - CharsetFirstDynamicId;
        if (index < 0 || index >= qsizetype(m_dynamic.size()))
            return false;
        *out = m_dynamic[size_t(index)];
        return true;
    }

private:
    // Maps the canonical ICU name of each kFixed row to its row index; rows with no ICU name are
    // skipped, and a name ICU cannot resolve just leaves no entry, so it later becomes a dynamic
    // charset or ISO-8859-1.
    Registry()
    {
        for (int id = 0; id < kFixedCount; ++id) {
            if (!kFixed[id].icuName)
                continue;
            UErrorCode err = U_ZERO_ERROR;
            // Alias index 0 is ICU's canonical name, the same form CharsetFromName passes to
            // lookupCanonical.
            const char *canonical = ucnv_getAlias(kFixed[id].icuName, 0, &err);
            // emplace keeps the first mapping, so if two rows resolve to one canonical name the
            // lower identifier wins.
            if (canonical && U_SUCCESS(err))
                m_fixed.emplace(canonical, id);
        }
        // UCS-2 and UCS-4 are ICU aliases of the byte-order-marked forms; the
        // big-endian converters read text without a mark the same way.
        for (const auto &[alias, id] : {std::pair{"ISO-10646-UCS-2", int(CharsetUCS2)},
                                        std::pair{"ISO-10646-UCS-4", int(CharsetUCS4)}}) {
            UErrorCode aliasErr = U_ZERO_ERROR;
            if (const char *c = ucnv_getAlias(alias, 0, &aliasErr); c && U_SUCCESS(aliasErr))
                m_fixed.emplace(c, id);
        }
        // Text labelled US-ASCII that still holds 8-bit bytes is nearly always
        // Latin-1; reading it as such loses nothing for real ASCII.
        UErrorCode err = U_ZERO_ERROR;
        if (const char *ascii = ucnv_getAlias("US-ASCII", 0, &err); ascii && U_SUCCESS(err))
            m_fixed.emplace(ascii, CharsetISO8859_1);
    }

    // Accepts the charset only if ICU opens it, decodes the whole probe without error into exactly
    // as many code units as it has bytes, and every unit equals its byte's value.
    static bool probeAsciiCompatible(const char *canonical)
    {
        // Besides every printable character, the shift sequences of the 7-bit
        // stateful charsets (ISO-2022, HZ, UTF-7) must read as themselves.
        static const char probe[] = "\t\r\n !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~ \x1b$B \x1b(B ~{a~} +AGE- x";
        UErrorCode err = U_ZERO_ERROR;
        UConverter *conv = ucnv_open(canonical, &err);
        if (!conv || U_FAILURE(err))
            return false;
        // Two UTF-16 units per probe byte, so a charset that expands bytes shows up as a length
        // mismatch rather than a buffer overflow.
        UChar out[sizeof(probe) * 2];
        const int32_t len = ucnv_toUChars(conv, out, int32_t(sizeof(out) / sizeof(out[0])), probe,
                                          int32_t(sizeof(probe) - 1), &err);
        ucnv_close(conv);
        // A different length means bytes were merged, dropped or expanded, for example a shift
        // sequence consumed as a control.
        if (U_FAILURE(err) || len != int32_t(sizeof(probe) - 1))
            return false;
        for (int32_t i = 0; i < len; ++i) {
            if (out[i] != UChar(static_cast<unsigned char>(probe[i])))
                return false;
        }
        return true;
    }

    // Canonical name to fixed identifier; filled only in the constructor.
    std::unordered_map<std::string, int> m_fixed;
    QMutex m_lock;
    // m_dynamic and m_dynamicIds grow together under m_lock; the identifier stored in m_dynamicIds
    // is always CharsetFirstDynamicId plus the entry's position.
    std::vector<DynamicCharset> m_dynamic;
    std::unordered_map<std::string, int> m_dynamicIds;
};

// ICU converters are not thread-safe; each thread keeps its own, opened on
// first use and closed when the thread ends.
class ConverterCache {
public:
    // Runs when the owning thread ends, since the only instance is the thread_local one in
    // converterFor.
    ~ConverterCache()
    {
        for (auto &entry : m_converters)
            ucnv_close(entry.second);
    }

    // Returns this thread's converter for an identifier, or nullptr if it has no ICU name or ICU
    // cannot open it; failures are not cached, so the open is tried again next call.
    UConverter *get(int id)
    {
        const auto found = m_converters.find(id);
        if (found != m_converters.end()) {
            // Resetting drops shift or partial-sequence state left by an earlier conversion, so
            // each call starts clean.
            ucnv_reset(found->second);
            return found->second;
        }
        std::string name;
        if (id >= 0 && id < kFixedCount) {
            if (!kFixed[id].icuName)
                return nullptr;
            name = kFixed[id].icuName;
        } else {
            DynamicCharset dyn;
            if (!Registry::instance().dynamic(id, &dyn))
                return nullptr;
            name = dyn.canonical;
        }
        UErrorCode err = U_ZERO_ERROR;
        UConverter *conv = ucnv_open(name.c_str(), &err);
        if (!conv || U_FAILURE(err)) {
            if (conv)
                ucnv_close(conv);
            return nullptr;
        }
        UErrorCode substErr = U_ZERO_ERROR;
        ucnv_setSubstChars(conv, "?", 1, &substErr); // refused by some multi-byte charsets; their own stays
        m_converters.emplace(id, conv);
        return conv;
    }

private:
    std::unordered_map<int, UConverter *> m_converters;
};

// One cache per thread, so a converter is never used by two threads at once.
UConverter *converterFor(int id)
{
    thread_local ConverterCache cache;
    return cache.get(id);
}

// Starts with two UTF-16 units per input byte plus 16; on overflow ICU has already advanced src
// and target, so the buffer doubles and the next pass resumes where it stopped. Flush is true, so
// an incomplete sequence at the end is dealt with in this call.
QString icuToUnicode(UConverter *conv, QByteArrayView bytes)
{
    QString out;
    qsizetype capacity = bytes.size() * 2 + 16;
    out.resize(capacity);
    const char *src = bytes.data();
    const char *srcEnd = src + bytes.size();
    qsizetype written = 0;
    for (;;) {
        // Recomputed each pass because resize may move the buffer.
        UChar *target = reinterpret_cast<UChar *>(out.data()) + written;
        UChar *targetStart = target;
        UChar *targetEnd = reinterpret_cast<UChar *>(out.data()) + capacity;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_toUnicode(conv, &target, targetEnd, &src, srcEnd, nullptr, true, &err);
        written += target - targetStart;
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            capacity *= 2;
            out.resize(capacity);
            continue;
        }
        break; // any other failure: keep what was converted
    }
    out.resize(written);
    return out;
}

// Same resume-on-overflow loop as icuToUnicode, starting at four bytes per UTF-16 unit plus 16.
QByteArray icuFromUnicode(UConverter *conv, QStringView text)
{
    QByteArray out;
    qsizetype capacity = text.size() * 4 + 16;
    out.resize(capacity);
    const UChar *src = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *srcEnd = src + text.size();
    qsizetype written = 0;
    for (;;) {
        char *target = out.data() + written;
        char *targetStart = target;
        char *targetEnd = out.data() + capacity;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_fromUnicode(conv, &target, targetEnd, &src, srcEnd, nullptr, true, &err);
        written += target - targetStart;
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            capacity *= 2;
            out.resize(capacity);
            continue;
        }
        break;
    }
    out.resize(written);
    return out;
}

// Windows-1252 is Latin-1 but for 0x80-0x9F. Most text labelled Latin-1
// (read as Windows-1252) has none of those, so Latin-1's fast path does
// nearly all the work. 0x81, 0x8D, 0x8F, 0x90 and 0x9D stay as they are.
QString cp1252ToUnicode(QByteArrayView bytes)
{
    // Replacement code units for bytes 0x80-0x9F, indexed by byte minus 0x80.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Eight bytes at a time: a byte is 0x80-0x9F when its bit 7 is set and
    // bits 6 and 5 are clear.
    const char *d = bytes.data();
    const qsizetype size = bytes.size();
    bool high = false;
    qsizetype k = 0;
    // Scans 64 bytes per pass and stops after the first block holding such a byte; the tail loop
    // covers what is left one byte at a time.
    for (; k + 64 <= size && !high; k += 64) {
        quint64 any = 0;
        for (int j = 0; j < 64; j += 8) {
            quint64 w;
            std::memcpy(&w, d + k + j, 8);
            // Shifting by 1 and 2 moves each byte's bits 6 and 5 into its bit 7 position, so bit 7
            // of the result is bit7 and not bit6 and not bit5; bits shifted in from the
            // neighbouring byte land only in the low positions the 0x80 mask discards. Example:
            // 0x85 is flagged, 0xA0 (bit 5 set) is not.
            any |= w & ~(w << 1) & ~(w << 2);
        }
        high = (any & 0x8080808080808080ULL) != 0;
    }
    // Example: 0x9F & 0xE0 is 0x80, so it counts; 0xC3 & 0xE0 is 0xC0, so it does not.
    for (; k < size && !high; ++k)
        high = (static_cast<unsigned char>(d[k]) & 0xE0) == 0x80;
    // fromLatin1 maps every byte to the code point of the same value, so code units 0x80-0x9F
    // afterwards are exactly those input bytes and can be patched in place.
    QString text = QString::fromLatin1(bytes);
    if (!high)
        return text;
    char16_t *p = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80 && p[i] < 0xA0)
            p[i] = kHigh[p[i] - 0x80];
    }
    return text;
}

// Trims the name and narrows it to bytes; returns empty for any NUL or character above 0x7E, and
// also for a blank name, which the caller treats the same way.
QByteArray toNameBytes(QStringView name)
{
    const QStringView trimmed = TrimmedLine(name);
    QByteArray bytes;
    bytes.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (u == 0 || u > 0x7E)
            return QByteArray(); // not a charset name any table knows
        bytes.append(char(u));
    }
    return bytes;
}

} // namespace

// Empty or over-80-byte names give ISO-8859-1; the CP-895 and modified UTF-7 markers are checked
// before ICU because kFixed gives those rows no ICU name; non-ASCII bytes and names ICU does not
// know also give ISO-8859-1; everything else goes through ICU's alias table to the Registry.
int CharsetFromName(QByteArrayView name)
{
    const QByteArrayView trimmed = TrimmedLine(name);
    if (trimmed.isEmpty() || trimmed.size() > 80)
        return CharsetISO8859_1;
    if (ContainsNoCase(trimmed, "KAMENICKY") || trimmed.contains("895"))
        return CharsetCP895;
    // Plain "UTF-7" does not contain this marker and so reaches ICU.
    if (ContainsNoCase(trimmed, "MUTF-7"))
        return CharsetModifiedUTF7;
    for (const char c : trimmed) {
        if (c == 0 || static_cast<unsigned char>(c) > 0x7E)
            return CharsetISO8859_1;
    }
    const std::string cname(trimmed.data(), size_t(trimmed.size()));
    UErrorCode err = U_ZERO_ERROR;
    const char *canonical = ucnv_getAlias(cname.c_str(), 0, &err);
    if (!canonical || U_FAILURE(err))
        return CharsetISO8859_1;
    return Registry::instance().lookupCanonical(canonical);
}

// Labels in kLabels override ICU: ASCII and Latin-1 labels read as Windows-1252, GB2312 labels as
// GBK, Latin-5 labels as Windows-1254, TIS-620 labels as windows-874 and EUC-KR labels as
// windows-949; any other label goes to CharsetFromName.
int CharsetFromLabel(QByteArrayView label)
{
    const int cp1252 = CharsetCP1252;
    const int cp1254 = CharsetCP1254;
    // Identifiers of charsets beyond the numbered ones are handed out once.
    static const int gbk = CharsetFromName(QByteArrayView("GBK"));
    static const int cp874 = CharsetFromName(QByteArrayView("windows-874"));
    static const int cp949 = CharsetFromName(QByteArrayView("windows-949"));
    const struct {
        const char *label;
        int id;
    } kLabels[] = {
        {"us-ascii", cp1252}, {"ascii", cp1252}, {"ansi_x3.4-1968", cp1252}, {"iso-8859-1", cp1252},
        {"iso8859-1", cp1252}, {"iso_8859-1", cp1252}, {"iso_8859-1:1987", cp1252}, {"iso88591", cp1252},
        {"latin1", cp1252}, {"l1", cp1252}, {"cp819", cp1252}, {"ibm819", cp1252}, {"iso-ir-100", cp1252},
        {"csisolatin1", cp1252}, {"x-cp1252", cp1252}, {"cp1252", cp1252},
        {"gb2312", gbk}, {"gb_2312", gbk}, {"gb_2312-80", gbk}, {"chinese", gbk}, {"csgb2312", gbk},
        {"csiso58gb231280", gbk}, {"iso-ir-58", gbk}, {"x-gbk", gbk},
        {"iso-8859-9", cp1254}, {"iso8859-9", cp1254}, {"iso_8859-9", cp1254}, {"iso88599", cp1254},
        {"latin5", cp1254}, {"l5", cp1254}, {"iso-ir-148", cp1254}, {"csisolatin5", cp1254},
        {"iso-8859-11", cp874}, {"iso8859-11", cp874}, {"tis-620", cp874}, {"dos-874", cp874},
        {"euc-kr", cp949}, {"ks_c_5601-1987", cp949}, {"ks_c_5601-1989", cp949}, {"ksc5601", cp949},
        {"ksc_5601", cp949}, {"korean", cp949}, {"cseuckr", cp949}, {"iso-ir-149", cp949},
    };
    const QByteArrayView trimmed = TrimmedLine(label);
    for (const auto &entry : kLabels) {
        const QByteArrayView name(entry.label);
        // Equal length plus a case-insensitive prefix match is a whole-label match: "LATIN1"
        // matches "latin1", "latin10" does not.
        if (trimmed.size() == name.size() && StartsWithNoCase(trimmed, name))
            return entry.id;
    }
    return CharsetFromName(trimmed);
}

// A name with any non-ASCII character or none at all only gets the marker checks before falling
// back to ISO-8859-1.
int CharsetFromName(QStringView name)
{
    const QByteArray bytes = toNameBytes(name);
    if (bytes.isEmpty()) {
        // Non-ASCII names can still carry the two markers.
        const QString upper = name.toString().toUpper();
        if (upper.contains(u"KAMENICKY") || upper.contains(u"895"))
            return CharsetCP895;
        if (upper.contains(u"MUTF-7"))
            return CharsetModifiedUTF7;
        return CharsetISO8859_1;
    }
    return CharsetFromName(QByteArrayView(bytes));
}

QString CharsetName(int id)
{
    if (id >= 0 && id < kFixedCount)
        return QString::fromLatin1(kFixed[id].name);
    DynamicCharset dyn;
    if (Registry::instance().dynamic(id, &dyn))
        return dyn.name;
    // Unknown identifiers report ISO-8859-1, the charset ToUnicode and FromUnicode fall back to
    // for them.
    return QString::fromLatin1(kFixed[CharsetISO8859_1].name);
}

// -1 selects the default display charset; other values outside 0 .. CharsetLastSettingId become
// ISO-8859-1, and values inside are already identifiers.
int CharsetFromSetting(int encodingNumber)
{
    if (encodingNumber == -1)
        return DefaultDisplayCharset();
    if (encodingNumber < 0 || encodingNumber > CharsetLastSettingId)
        return CharsetISO8859_1;
    return encodingNumber;
}

int SystemCharset()
{
    return CharsetUTF8;
}

int DefaultDisplayCharset()
{
    // The display side works in Unicode, which the system charset (UTF-8)
    // already is; there is no separate ISO counterpart to pick.
    const int id = SystemCharset();
    // Logs the chosen name on every call.
    WriteLog(CharsetName(id));
    return id;
}

bool IsAsciiCompatible(int charset)
{
    // These four are the fixed charsets treated as not reading ASCII as itself; every other fixed
    // row is taken as compatible without a probe, and dynamic ones use the probe result.
    switch (charset) {
    case CharsetUCS2:
    case CharsetUCS4:
    case CharsetUTF7:
    case CharsetModifiedUTF7:
        return false;
    default:
        break;
    }
    if (charset >= 0 && charset < kFixedCount)
        return true;
    DynamicCharset dyn;
    if (Registry::instance().dynamic(charset, &dyn))
        return dyn.asciiCompatible;
    return true; // unknown identifiers read as ISO-8859-1
}

// Empty input gives an empty string before any identifier is looked at; the dedicated identifiers
// come next, then the 7-bit shortcut, then ICU.
QString ToUnicode(QByteArrayView bytes, int charset)
{
    if (bytes.isEmpty())
        return QString();
    if (charset == CharsetUTF8)
        return QString::fromUtf8(bytes);
    if (charset == CharsetISO8859_1)
        return QString::fromLatin1(bytes);
    if (charset == CharsetCP1252)
        return cp1252ToUnicode(bytes);
    if (charset == CharsetCP895)
        return Cp895ToUnicode(bytes);
    if (charset == CharsetModifiedUTF7)
        return ModifiedUtf7ToUnicode(bytes);
    // Only the numbered charsets are known to read 7-bit text as itself
    // without asking ICU.
    if (charset >= 0 && charset < kFixedCount && IsAsciiCompatible(charset) && !HasEightBitOrNul(bytes))
        return QString::fromLatin1(bytes);
    if (UConverter *conv = converterFor(charset))
        return icuToUnicode(conv, bytes);
    // No converter for the identifier: bytes are read as Latin-1.
    return QString::fromLatin1(bytes);
}

QString ToUnicode(QByteArrayView bytes, QStringView charsetName)
{
    return ToUnicode(bytes, CharsetFromName(charsetName));
}

// Unlike ToUnicode there is no 7-bit shortcut and no Windows-1252 path; those go through ICU,
// which writes "?" for characters it cannot map where the charset accepts that substitute.
QByteArray FromUnicode(QStringView text, int charset)
{
    if (text.isEmpty())
        return QByteArray();
    if (charset == CharsetUTF8)
        return text.toUtf8();
    if (charset == CharsetISO8859_1)
        return text.toLatin1();
    if (charset == CharsetCP895)
        return UnicodeToCp895(text);
    if (charset == CharsetModifiedUTF7)
        return UnicodeToModifiedUtf7(text);
    if (UConverter *conv = converterFor(charset))
        return icuFromUnicode(conv, text);
    // No converter for the identifier: characters are narrowed as Latin-1.
    return text.toLatin1();
}

// Returns the input unchanged when both sides name the same identifier or it holds no 8-bit or NUL
// byte; otherwise decodes with the source charset and re-encodes into target.
QByteArray ConvertCharset(QByteArrayView text, QStringView fromName, int target)
{
    const int from = CharsetFromName(fromName);
    if (from == target || !HasEightBitOrNul(text))
        return text.toByteArray();
    return FromUnicode(ToUnicode(text, from), target);
}

// Pure 7-bit text reads as Latin-1; otherwise UTF-8 is tried, and any decoding error sends the
// whole buffer back to Latin-1, byte for byte.
QString DecodeUnlabelled(QByteArrayView bytes)
{
    if (!HasEightBitOrNul(bytes))
        return QString::fromLatin1(bytes);
    // Stateless, so hasError reflects this one buffer only.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace vantor
