// Article parsing and display: BodyText of a 5,000-line article (plain,
// quoted-printable, multipart, yEnc), the display page of the same body, and the
// per-header work a message list does for every row (display subject and
// sender, part counter), plain and RFC 2047 encoded.

#include "base/log.h"
#include "content/article.h"
#include "content/text_to_html.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>

using namespace vantor;

namespace {

// Body length in lines for the plain, quoted-printable and yEnc articles; the multipart article
// gives each of its two parts half of it, 2,500 lines.
constexpr int kLines = 5000;

// Builds the header block shared by every article. The extra argument must hold whole header
// lines, each ending in CRLF, because the lone CRLF added after it closes the header section and
// whatever follows is read as body.
QByteArray headers(const char *extra)
{
    QByteArray h = "Path: news.example.net!not-for-mail\r\n"
                   "From: Joe Bloggs <joe@example.com>\r\n"
                   "Newsgroups: comp.lang.c++\r\n"
                   "Subject: Re: A long discussion about parsing\r\n"
                   "Date: Tue, 03 Jun 2008 11:00:00 +0000\r\n"
                   "Message-ID: <bench@example.com>\r\n";
    h += extra;
    h += "\r\n";
    return h;
}

QByteArray bodyLine(int i)
{
    return "> Line " + QByteArray::number(i)
        + " of a quoted paragraph with some ordinary words, see http://example.com/x and more text\r\n";
}

QByteArray plainArticle()
{
    QByteArray a = headers("Content-Type: text/plain; charset=ISO-8859-1\r\n");
    for (int i = 0; i < kLines; ++i)
        a += bodyLine(i);
    return a;
}

QByteArray qpArticle()
{
    QByteArray a = headers("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n");
    // Each line ends in "=" just before its CRLF, a quoted-printable soft break, so decoding joins
    // all 5,000 lines into one long logical line.
    for (int i = 0; i < kLines; ++i)
        a += "Gr=C3=BC=C3=9Fe line " + QByteArray::number(i) + " with a soft break at the end of this one =\r\n";
    return a;
}

QByteArray multipartArticle()
{
    // The boundary given in Content-Type must match the "--b1_bench" delimiter lines below, or the
    // body would not split into parts.
    QByteArray a = headers("MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b1_bench\"\r\n");
    // The sentence before the first delimiter is MIME preamble and belongs to neither part.
    a += "This is a multi-part message in MIME format.\r\n--b1_bench\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    for (int i = 0; i < kLines / 2; ++i)
        a += bodyLine(i);
    // The second part is HTML in quoted-printable, with escaped markup on every line, so the
    // decoder works on each line of this part as well.
    a += "--b1_bench\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    for (int i = 0; i < kLines / 2; ++i)
        a += "<p>Paragraph " + QByteArray::number(i) + " in =3Cb=3Ebold=3C/b=3E</p>\r\n";
    // The trailing "--" marks the closing delimiter that ends the multipart body.
    a += "--b1_bench--\r\n";
    return a;
}

// A single-part yEnc post as binary groups carry them: 5,000 lines of 128
// encoded bytes, which are nearly all 8-bit.
QByteArray yencArticle()
{
    QByteArray a = headers("Content-Type: text/plain; charset=ISO-8859-1\r\n");
    // The declared size, 640000, is the 5,000 lines times 128 bytes that the loop below produces.
    a += "=ybegin part=1 total=1 line=128 size=640000 name=bench.bin\r\n=ypart begin=1 end=640000\r\n";
    for (int i = 0; i < kLines; ++i) {
        QByteArray line(128, '\0');
        for (int k = 0; k < line.size(); ++k) {
            // Values run from 42 to 255. For example, i = 0 and k = 1 give 42 + 13 = 55. A value
            // that equals '=' is moved up by one, so no encoded byte is '='.
            const int c = 42 + (i * 7 + k * 13) % 214;
            line[k] = char(c == '=' ? c + 1 : c);
        }
        a += line + "\r\n";
    }
    a += "=yend size=640000 part=1 pcrc32=00000000\r\n";
    return a;
}

TDisplayOptions options()
{
    TDisplayOptions o;
    o.DisplayEncoding = 0;
    o.ViewHTML = true;
    return o;
}

void runBodyText(benchmark::State &state, const QByteArray &raw)
{
    // The article is built before the timed loop, so each iteration times BodyText alone on an
    // article that already exists.
    const TArticle article(raw, options());
    for (auto _ : state) {
        QString text = article.BodyText();
        // DoNotOptimize keeps the result alive, so the compiler cannot drop the call as dead code.
        benchmark::DoNotOptimize(text);
    }
    // Throughput counts the whole raw article, headers included, so the four BodyText figures
    // compare by input size.
    state.SetBytesProcessed(qint64(state.iterations()) * raw.size());
}

void BM_BodyText_Plain5000(benchmark::State &state)
{
    runBodyText(state, plainArticle());
}
BENCHMARK(BM_BodyText_Plain5000)->Unit(benchmark::kMicrosecond);

void BM_BodyText_QuotedPrintable5000(benchmark::State &state)
{
    runBodyText(state, qpArticle());
}
BENCHMARK(BM_BodyText_QuotedPrintable5000)->Unit(benchmark::kMicrosecond);

void BM_BodyText_Multipart5000(benchmark::State &state)
{
    runBodyText(state, multipartArticle());
}
BENCHMARK(BM_BodyText_Multipart5000)->Unit(benchmark::kMicrosecond);

void BM_BodyText_YEnc5000(benchmark::State &state)
{
    runBodyText(state, yencArticle());
}
BENCHMARK(BM_BodyText_YEnc5000)->Unit(benchmark::kMicrosecond);

// What the message list asks of every downloaded row it draws.
void BM_HasAttachments_YEnc5000(benchmark::State &state)
{
    const QByteArray raw = yencArticle();
    const TArticle article(raw, options());
    for (auto _ : state) {
        bool has = article.HasAttachments();
        benchmark::DoNotOptimize(has);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * raw.size());
}
BENCHMARK(BM_HasAttachments_YEnc5000)->Unit(benchmark::kMicrosecond);

void BM_DisplayPage_Plain5000(benchmark::State &state)
{
    // The body is extracted once outside the loop, so only building the page is timed.
    const QString body = TArticle(plainArticle(), options()).BodyText();
    TDisplayStyle style;
    for (auto _ : state) {
        // A fresh converter each iteration means no state carries from one page to the next.
        TTextToHTML page;
        page.SetStyle(style);
        page.SetHeader(QStringLiteral("From: Joe Bloggs <joe@example.com>\r\nSubject: Re: parsing\r\n"));
        page.SetBody(body);
        QString html = page.GetHTML();
        benchmark::DoNotOptimize(html);
    }
}
BENCHMARK(BM_DisplayPage_Plain5000)->Unit(benchmark::kMicrosecond);

void BM_DisplaySubject_Plain(benchmark::State &state)
{
    const QString subject = QStringLiteral("Re: A long discussion about parsing news articles quickly");
    for (auto _ : state) {
        QString shown = DisplaySubjectText(subject);
        benchmark::DoNotOptimize(shown);
    }
}
// No unit is set, so the report uses the library's default of nanoseconds, which fits these short
// per-row calls.
BENCHMARK(BM_DisplaySubject_Plain);

void BM_DisplaySubject_Encoded(benchmark::State &state)
{
    // Plain text is followed by two RFC 2047 encoded words that use different charsets and both
    // encodings, Q and B, so the decoder must switch between them.
    const QString subject = QStringLiteral("Re: =?ISO-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?= =?UTF-8?B?w6l0w6k=?=");
    for (auto _ : state) {
        QString shown = DisplaySubjectText(subject);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_DisplaySubject_Encoded);

void BM_DisplayFrom_Plain(benchmark::State &state)
{
    const QString from = QStringLiteral("Joe Bloggs <joe@example.com>");
    for (auto _ : state) {
        QString shown = DisplayFromText(from);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_DisplayFrom_Plain);

void BM_PartCounter(benchmark::State &state)
{
    // The part counter sits in parentheses at the end of the subject, here part 12 of 120.
    const QString subject = QStringLiteral("holiday pictures - img_0042.jpg (12/120)");
    for (auto _ : state) {
        TPartCounter p = ParsePartCounter(subject);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PartCounter);

} // namespace

int main(int argc, char **argv)
{
    // The MIME recogniser traces every part it meets; keep the report clean.
    vantor::SetTraceEnabled(false);
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume ends the program with status 1 before any benchmark
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
