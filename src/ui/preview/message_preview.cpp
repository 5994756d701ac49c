/*
 * Builds the HTML preview of a message. BuildPreviewPage gathers the stored article and the
 * display mode, and then BuildArticlePage picks one of four pages in order: not downloaded, binary
 * part, raw source, or the full page with decoded files. For the full page only, the generated
 * paperclip link is swapped for a fresh per-page decode link, which the result carries in
 * decodeLink.
 */
#include "ui/preview/message_preview.h"

#include "app/commands.h"
#include "content/article_view.h"
#include "model/content_options.h"
#include "model/news_message.h"
#include "ui/main/main_texts.h"
#include "ui/preview/link_rules.h"

#include <QFileInfo>

namespace vantor {

namespace {

// format false leaves the text unformatted, which the raw view uses.
QString textPage(const QString &header, const QString &text, bool format = true)
{
    TTextToHTML page;
    page.SetStyle(DisplayStyleFromSettings());
    page.SetHeader(header);
    page.SetBody(text);
    page.FormatText = format;
    return page.GetHTML();
}

QString headerBlock(const TArticle &article, TArticlePageMode::Header header)
{
    switch (header) {
    case TArticlePageMode::Header::Summary:
        return article.DisplayHeaderBlock();
    case TArticlePageMode::Header::Full:
        return article.HeaderText();
    case TArticlePageMode::Header::None:
        break;
    }
    return QString();
}

} // namespace

TPreviewPage BuildPreviewPage(const TNewsMessage &message, bool binaries)
{
    TArticle article = message.Downloaded() ? message.Article(DisplayOptionsFromSettings()) : TArticle();
    // An article that is not downloaded still gets its subject and sender from the message record,
    // so the header block can show them.
    if (!article.Downloaded())
        article.SetHeaderFieldBytes(message.SubjectBytes(), message.FromBytes());
    TArticlePageMode mode;
    // In a binaries group, every part after the first shows the part notice instead of its body.
    mode.binaryPart = binaries && message.PartNumber() > 1;
    mode.notDownloadedText = MainText("NotDownloadedMessage");
    mode.binaryPartText = MainText("BinaryPartMessage");
    return BuildArticlePage(article, message.ID(), mode);
}

TPreviewPage BuildArticlePage(const TArticle &article, qint64 id, const TArticlePageMode &mode)
{
    TPreviewPage page;
    if (!article.Downloaded()) {
        page.html = textPage(headerBlock(article, mode.header), mode.notDownloadedText);
        return page;
    }
    if (mode.binaryPart) {
        page.html = textPage(headerBlock(article, mode.header), mode.binaryPartText);
        return page;
    }
    if (mode.raw) {
        // The raw source is shown without a header block.
        page.html = textPage(QString(), article.RawSource(), false);
        return page;
    }
    QStringList onDisk;
    for (const QString &path : TCommands::DecodedFiles(id)) {
        const QFileInfo file(path);
        // Empty paths and files no longer on disk are skipped, so the attachments list only names
        // existing files.
        if (path.isEmpty() || !file.isFile())
            continue;
        onDisk.append(path);
        page.attachments.append({path, file.fileName(), file.size()});
    }
    TPageParts parts;
    // With the Summary mode, parts.header is left empty.
    if (mode.header != TArticlePageMode::Header::Summary)
        parts.header = headerBlock(article, mode.header);
    parts.rot13 = mode.rot13;
    page.html = PreviewPage(article, onDisk, DisplayStyleFromSettings(), parts);
    // The paperclip is only looked for when the article has attachments or a part number of 0.
    if (article.HasAttachments() || article.PartCounter().Number == 0) {
        // The paperclip sits in the header block, which is escaped text and
        // comes before the body: the first decode link is the program's.
        // It gets a link of its own that no article can know.
        static const QString generated = QStringLiteral("href=\"DECODEBINARY\"");
        const qsizetype at = page.html.indexOf(generated);
        // Only the first occurrence is replaced. When none is found, decodeLink stays empty and no
        // link on the page counts as the decode link.
        if (at >= 0) {
            page.decodeLink = NewDecodeLink();
            page.html.replace(at, generated.size(), QStringLiteral("href=\"") + page.decodeLink + u'"');
        }
    }
    return page;
}

} // namespace vantor
