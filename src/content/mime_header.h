#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vantor {

// One header field: its name as written and its value with folded
// continuation lines joined (the line breaks dropped, the blanks kept).
struct THeaderField {
    QByteArray Name;
    QByteArray Value;
};

// The fields of a header block (the lines up to the first blank one).
QList<THeaderField> ParseHeaderFields(QByteArrayView block);
// The value of the first field of that name (any letter case); empty when none.
QByteArray HeaderField(const QList<THeaderField> &fields, QByteArrayView name);

// A structured field such as Content-Type or Content-Disposition: its main
// value, lower case ("multipart/mixed", "attachment"), and its parameters.
// Parameters are read as mail programs write them: quoted or not, RFC 2231
// ("filename*=utf-8''Gr%C3%BC%C3%9Fe.pdf", continuations "name*0*=",
// "name*1="), RFC 2047 encoded words inside quotes, or raw 8-bit text.
class TStructuredField {
public:
    explicit TStructuredField(QByteArrayView value);

    const QByteArray &Value() const { return m_value; }
    bool Has(QByteArrayView name) const;
    // The parameter as bytes, RFC 2231 escapes undone; empty when absent.
    QByteArray Bytes(QByteArrayView name) const;
    // The parameter as text: in its RFC 2231 charset, with encoded words
    // decoded, else raw bytes as UTF-8 when they are, else in fallbackCharset.
    QString Text(QByteArrayView name, int fallbackCharset) const;

private:
    struct Parameter {
        QByteArray name;    // lower case, without the RFC 2231 marks
        QByteArray bytes;   // joined sections, escapes undone
        QByteArray charset; // from an RFC 2231 value, else empty
    };
    const Parameter *find(QByteArrayView name) const;

    QByteArray m_value;
    QList<Parameter> m_parameters;
};

} // namespace vantor
