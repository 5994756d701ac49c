#pragma once

// Small independent helpers for the yEnc tests: a byte-at-a-time encoder
// written straight from the format (so the production coders are checked
// against something other than themselves) and random data.

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <string>
#include <cstdint>

namespace vantor::test {

// Lists compare as one readable text, so a failure shows what differs.
inline std::string Joined(const QStringList &list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

inline QString YesNo(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

inline QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray data(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        data[i] = char(gen.generate() & 0xFF);
    return data;
}

// Plain reference CRC-32 (bit by bit).
inline std::uint32_t ReferenceCrc(const QByteArray &data)
{
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char ch : data) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) ? (c >> 1) ^ 0xEDB88320U : (c >> 1);
    }
    return ~c;
}

inline QByteArray Hex8(std::uint32_t v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(8, '0');
}

// yEnc data lines for `data`, line breaks after `line` characters.
inline QByteArray ReferenceYencLines(const QByteArray &data, int line = 128)
{
    QByteArray out;
    int col = 0;
    for (const char ch : data) {
        const auto e = static_cast<unsigned char>(static_cast<unsigned char>(ch) + 42);
        if (e == 0 || e == 9 || e == 10 || e == 13 || e == 46 || e == 61) {
            out += '=';
            out += char(e + 64);
            col += 2;
        } else {
            out += char(e);
            ++col;
        }
        if (col >= line) {
            out += "\r\n";
            col = 0;
        }
    }
    return out;
}

// A whole single-part yEnc file.
inline QByteArray SinglePartPost(const QByteArray &data, const QByteArray &name, bool withCrc = true)
{
    QByteArray out = "=ybegin line=128 size=" + QByteArray::number(data.size()) + " name=" + name + "\r\n";
    out += ReferenceYencLines(data);
    out += "\r\n=yend size=" + QByteArray::number(data.size());
    if (withCrc)
        out += " crc32=" + Hex8(ReferenceCrc(data));
    out += "\r\n";
    return out;
}

// Part `part` (from 1) of `total`, holding data[begin-1 .. end-1].
inline QByteArray PartPost(const QByteArray &data, const QByteArray &name, int part, int total, qsizetype partSize)
{
    const qsizetype begin = partSize * (part - 1) + 1;
    const qsizetype end = std::min<qsizetype>(partSize * part, data.size());
    const QByteArray piece = data.mid(begin - 1, end - begin + 1);
    QByteArray out = "=ybegin part=" + QByteArray::number(part) + " total=" + QByteArray::number(total)
        + " line=128 size=" + QByteArray::number(data.size()) + " name=" + name + "\r\n";
    out += "=ypart begin=" + QByteArray::number(begin) + " end=" + QByteArray::number(end) + "\r\n";
    out += ReferenceYencLines(piece);
    out += "\r\n=yend size=" + QByteArray::number(piece.size()) + " part=" + QByteArray::number(part)
        + " pcrc32=" + Hex8(ReferenceCrc(piece));
    if (part == total)
        out += " crc32=" + Hex8(ReferenceCrc(data));
    out += "\r\n";
    return out;
}

} // namespace vantor::test
