// libFuzzer entry for the article parser and the display page: every input is
// taken as a stored article, as a body, as a header value and as a charset
// name. Built only with -DVANTOR_FUZZ=ON and clang (see bench/CMakeLists.txt);
// inputs that once failed live in tests/data/content-fuzz and are replayed by
// the unit tests.

#include "base/log.h"
#include "content/article.h"
#include "content/article_view.h"
#include "content/body_sections.h"
#include "content/charset.h"
#include "content/charset_tables.h"
#include "content/quoted_printable.h"
#include "content/rfc2047.h"
#include "content/rot13.h"
#include "content/text_to_html.h"

#include <cstddef>
#include <cstdint>

using namespace vantor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        SetTraceEnabled(false);
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    TDisplayOptions options;
    options.DisplayEncoding = size > 0 ? int(data[0] % 31) - 1 : -1;
    options.ViewHTML = size > 1 && (data[1] & 1);
    TArticle article(bytes, options);
    const TBodyText body = article.Body();
    (void)article.HasAttachments();
    (void)article.HasBase64Parts();
    (void)article.HasUUEncodedParts();
    (void)article.HasYEncodedParts();
    (void)article.RawSource();
    (void)article.DisplayHeaderBlock();
    (void)article.PartCounter();
    (void)ShowArticle(article, ArticleShowMode::Sections, TDisplayStyle());

    TTextToHTML page;
    page.SetStyle(TDisplayStyle());
    page.SetHeader(article.DisplayHeaderBlock());
    page.SetBody(body.Text);
    page.BodyIsHTML = body.HasHTML;
    page.ShowAttachmentIcon = body.HasAttachments;
    (void)page.GetHTML();

    const TBodySections sections(bytes);
    for (const TBodySection &s : sections.Sections())
        (void)s.LineCount();

    const QString latin = QString::fromLatin1(bytes);
    (void)DecodeHeaderText(latin);
    (void)DisplayFromText(latin);
    (void)ParsePartCounter(latin);
    (void)TRot13(latin).Scramble();
    (void)EscapeDisplayText(latin);

    const int charset = CharsetFromName(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), 24)));
    (void)CharsetName(charset);
    const QString text = ToUnicode(bytes, charset);
    (void)FromUnicode(text, charset);
    (void)DecodeHeaderBytes(bytes, charset);
    (void)ToUnicode(bytes, CharsetCP895);
    (void)ToUnicode(bytes, CharsetModifiedUTF7);
    (void)FromUnicode(text, CharsetModifiedUTF7);
    (void)ToUnicode(bytes, CharsetUTF7);
    (void)ToUnicode(bytes, CharsetUCS2);
    (void)DecodeQuotedPrintableLine(bytes);
    (void)EncodeHeaderQ(text, CharsetUTF8);
    return 0;
}
