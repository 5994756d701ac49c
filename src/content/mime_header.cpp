/*
 * Parses a MIME header block into named fields and reads structured fields such as Content-Type
 * into a lower-case main value plus parameters. ParseHeaderFields joins folded lines and
 * HeaderField finds a field by name in any letter case. The TStructuredField constructor reads
 * each "name=value" with nextParameter, groups RFC 2231 sections by name, joins numbered ones in
 * index order and percent-decodes the extended ones. Bytes returns those joined bytes, and Text
 * turns them into a string through the section's charset, UTF-8 or the fallback.
 */
#include "content/mime_header.h"

#include "content/article_lines.h"
#include "content/charset.h"
#include "content/quoted_printable.h"
#include "content/rfc2047.h"

#include <algorithm>

namespace vantor {

namespace {

// Only "%" followed by two hex digits becomes one byte; a "%" too near the end or before a non-hex
// digit is copied as is, so "a%41%z" gives "aA%z".
QByteArray percentDecoded(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int hi = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
            out.append(char((hi << 4) | lo));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

// Only ASCII letters change, so 8-bit bytes of any charset pass through untouched.
QByteArray lower(QByteArrayView text)
{
    QByteArray out = text.toByteArray();
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// One "name=value" of a parameter list, value unquoted; pos moves past it.
struct RawParameter {
    QByteArray name;
    QByteArray value;
};

// Leading semicolons and control or blank bytes are skipped, so ";;  a=1" still yields "a". A name
// with no "=" gives an empty value. A quoted value takes a backslash as an escape of the next byte
// and drops anything between the closing quote and the next ";". An unquoted value is trimmed.
bool nextParameter(QByteArrayView text, qsizetype &pos, RawParameter *out)
{
    const qsizetype n = text.size();
    while (pos < n && (text[pos] == ';' || static_cast<unsigned char>(text[pos]) <= 32))
        ++pos;
    if (pos >= n)
        return false;
    const qsizetype nameStart = pos;
    while (pos < n && text[pos] != '=' && text[pos] != ';')
        ++pos;
    out->name = lower(TrimmedLine(text.sliced(nameStart, pos - nameStart)));
    out->value.clear();
    if (pos >= n || text[pos] == ';')
        return true;
    ++pos; // '='
    while (pos < n && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    if (pos < n && text[pos] == '"') {
        ++pos;
        while (pos < n && text[pos] != '"') {
            if (text[pos] == '\\' && pos + 1 < n)
                ++pos;
            out->value.append(text[pos]);
            ++pos;
        }
        ++pos; // closing quote
        while (pos < n && text[pos] != ';')
            ++pos;
    } else {
        const qsizetype start = pos;
        while (pos < n && text[pos] != ';')
            ++pos;
        out->value = TrimmedLine(text.sliced(start, pos - start)).toByteArray();
    }
    return true;
}

} // namespace

QList<THeaderField> ParseHeaderFields(QByteArrayView block)
{
    QList<THeaderField> fields;
    // Reading stops at the first blank line. A continuation line is appended with its leading
    // blank kept, so trimming happens only after joining. A continuation before any field, or a
    // line whose colon is missing or first, is skipped.
    for (const QByteArrayView line : SplitLines(block)) {
        if (IsBlankLine(line))
            break;
        if ((line[0] == ' ' || line[0] == '\t') && !fields.isEmpty()) {
            fields.last().Value.append(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        fields.append({TrimmedLine(line.first(colon)).toByteArray(), line.sliced(colon + 1).toByteArray()});
    }
    for (THeaderField &f : fields)
        f.Value = TrimmedLine(QByteArrayView(f.Value)).toByteArray();
    return fields;
}

QByteArray HeaderField(const QList<THeaderField> &fields, QByteArrayView name)
{
    for (const THeaderField &f : fields) {
        // The size check plus the prefix compare gives an exact, case-insensitive match; the first
        // such field wins.
        if (f.Name.size() == name.size() && StartsWithNoCase(f.Name, name))
            return f.Value;
    }
    return QByteArray();
}

TStructuredField::TStructuredField(QByteArrayView value)
{
    const qsizetype semi = value.indexOf(';');
    m_value = lower(TrimmedLine(semi >= 0 ? value.first(semi) : value));
    if (semi < 0)
        return;
    // RFC 2231 sections: "name*N" or "name*N*" (extended, percent-escaped,
    // the first one led by "charset'language'"), or "name*" alone.
    struct Section {
        QByteArray name;
        int index;
        bool extended;
        QByteArray value;
    };
    QList<Section> sections;
    qsizetype pos = semi + 1;
    RawParameter raw;
    // Names with a "*" after the first byte become sections: "title*1*" is "title", index 1,
    // extended; "title*" is index 0, extended; "title*x" fails toInt and is dropped. Any other
    // name is plain, with index -1.
    while (nextParameter(value, pos, &raw)) {
        if (raw.name.isEmpty())
            continue;
        Section s{raw.name, -1, false, raw.value};
        const qsizetype star = raw.name.indexOf('*');
        if (star > 0) {
            s.name = raw.name.first(star);
            QByteArrayView rest = QByteArrayView(raw.name).sliced(star + 1);
            s.extended = rest.endsWith('*') || rest.isEmpty();
            if (rest.endsWith('*'))
                rest.chop(1);
            bool ok = true;
            s.index = rest.isEmpty() ? 0 : rest.toInt(&ok);
            if (!ok)
                continue;
        }
        sections.append(std::move(s));
    }
    // Sections of one name in their order, names in the order first met.
    QList<QByteArray> names;
    for (const Section &s : std::as_const(sections)) {
        if (!names.contains(s.name))
            names.append(s.name);
    }
    // Each name came from at least one section, so when no numbered part exists a plain one does
    // and plain is not null.
    for (const QByteArray &name : std::as_const(names)) {
        QList<const Section *> parts;
        const Section *plain = nullptr;
        for (const Section &s : std::as_const(sections)) {
            if (s.name != name)
                continue;
            if (s.index >= 0)
                parts.append(&s);
            else if (!plain)
                plain = &s;
        }
        Parameter p{name, QByteArray(), QByteArray()};
        if (parts.isEmpty()) {
            p.bytes = plain->value;
            m_parameters.append(std::move(p));
            continue;
        }
        // The RFC 2231 form wins over a plain one of the same name.
        std::stable_sort(parts.begin(), parts.end(), [](const Section *a, const Section *b) { return a->index < b->index; });
        for (const Section *s : std::as_const(parts)) {
            if (!s->extended) {
                p.bytes += s->value;
                continue;
            }
            QByteArrayView text(s->value);
            // Only the first section after sorting may carry "charset'language'":
            // "utf-8''Gr%C3%BC" gives charset "utf-8" and text "Gr%C3%BC". Without two quotes the
            // whole value is decoded and the charset stays empty.
            if (s == parts.first()) {
                const qsizetype q1 = text.indexOf('\'');
                const qsizetype q2 = q1 >= 0 ? text.indexOf('\'', q1 + 1) : -1;
                if (q2 >= 0) {
                    p.charset = text.first(q1).toByteArray();
                    text = text.sliced(q2 + 1);
                }
            }
            p.bytes += percentDecoded(text);
        }
        m_parameters.append(std::move(p));
    }
}

const TStructuredField::Parameter *TStructuredField::find(QByteArrayView name) const
{
    for (const Parameter &p : m_parameters) {
        if (p.name.size() == name.size() && StartsWithNoCase(p.name, name))
            return &p;
    }
    return nullptr;
}

bool TStructuredField::Has(QByteArrayView name) const
{
    return find(name) != nullptr;
}

QByteArray TStructuredField::Bytes(QByteArrayView name) const
{
    const Parameter *p = find(name);
    return p ? p->bytes : QByteArray();
}

QString TStructuredField::Text(QByteArrayView name, int fallbackCharset) const
{
    const Parameter *p = find(name);
    if (!p)
        return QString();
    // A charset from RFC 2231 wins. Otherwise bytes that form valid UTF-8, plain ASCII included,
    // are read as UTF-8, and anything else is read in fallbackCharset.
    if (!p->charset.isEmpty())
        return ToUnicode(p->bytes, CharsetFromLabel(p->charset));
    const int charset = QByteArrayView(p->bytes).isValidUtf8() ? int(CharsetUTF8) : fallbackCharset;
    return DecodeHeaderBytes(p->bytes, charset);
}

} // namespace vantor
