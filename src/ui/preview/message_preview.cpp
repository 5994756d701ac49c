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

QString textPage(const TArticle &article, const QString &text)
{
    TTextToHTML page;
    page.SetStyle(DisplayStyleFromSettings());
    page.SetHeader(article.DisplayHeaderBlock());
    page.SetBody(text);
    return page.GetHTML();
}

} // namespace

TPreviewPage BuildPreviewPage(const TNewsMessage &message, bool binaries)
{
    TPreviewPage page;
    const TArticle article = message.Downloaded() ? message.Article(DisplayOptionsFromSettings()) : TArticle();
    if (!article.Downloaded()) {
        TArticle header;
        header.SetHeaderFieldBytes(message.SubjectBytes(), message.FromBytes());
        page.html = textPage(header, MainText("NotDownloadedMessage"));
        return page;
    }
    if (binaries && message.PartNumber() > 1) {
        page.html = textPage(article, MainText("BinaryPartMessage"));
        return page;
    }
    QStringList onDisk;
    for (const QString &path : TCommands::DecodedFiles(message.ID())) {
        const QFileInfo file(path);
        if (path.isEmpty() || !file.isFile())
            continue;
        onDisk.append(path);
        page.attachments.append({path, file.fileName(), file.size()});
    }
    page.html = PreviewPage(article, onDisk, DisplayStyleFromSettings());
    if (article.HasAttachments() || article.PartCounter().Number == 0) {
        // The paperclip sits in the header block, which is escaped text and
        // comes before the body: the first decode link is the program's.
        // It gets a link of its own that no article can know.
        static const QString generated = QStringLiteral("href=\"DECODEBINARY\"");
        const qsizetype at = page.html.indexOf(generated);
        if (at >= 0) {
            page.decodeLink = NewDecodeLink();
            page.html.replace(at, generated.size(), QStringLiteral("href=\"") + page.decodeLink + u'"');
        }
    }
    return page;
}

} // namespace vantor
