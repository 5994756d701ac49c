/*
 * Produces what is shown for a stored article. PreviewPage fills a TTextToHTML page with a header
 * block, the body, the paperclip and HTML flags and the existing image files, then asks it for
 * HTML. ShowArticle picks one of five outputs for the headless show.
 */
#include "content/article_view.h"

#include "base/utils.h"
#include "content/rot13.h"

#include <QFileInfo>

namespace vantor {

QString PreviewPage(const TArticle &article, const QStringList &attachmentFiles, const TDisplayStyle &style)
{
    // Summary header, no ROT-13.
    return PreviewPage(article, attachmentFiles, style, TPageParts{});
}

QString PreviewPage(const TArticle &article, const QStringList &attachmentFiles, const TDisplayStyle &style,
                    const TPageParts &parts)
{
    TTextToHTML page;
    page.SetStyle(style);
    page.SetHeader(parts.header ? *parts.header : article.DisplayHeaderBlock());
    const TBodyText body = article.Body();
    page.SetBody(parts.rot13 ? TRot13(body.Text).Unscramble() : body.Text);
    // A part number of 0 comes from a "(0/n)" or "[0/n]" subject counter.
    page.ShowAttachmentIcon = article.HasAttachments() || article.PartCounter().Number == 0;
    // Scrambled tags are no HTML, so a ROT-13 body is always shown as text.
    page.BodyIsHTML = article.Options().ViewHTML && body.HasHTML && !parts.rot13;
    QStringList images;
    for (const QString &path : attachmentFiles) {
        // Empty paths are skipped before any file test.
        if (!path.isEmpty() && IsImageFile(path) && QFileInfo::exists(path))
            images.append(path);
    }
    page.SetImages(images);
    return page.GetHTML();
}

QString ShowArticle(const TArticle &article, ArticleShowMode mode, const TDisplayStyle &style,
                    const QStringList &attachmentFiles)
{
    switch (mode) {
    case ArticleShowMode::Text:
        return article.BodyText();
    case ArticleShowMode::Html:
        return PreviewPage(article, attachmentFiles, style);
    case ArticleShowMode::Headers:
        return article.HeaderText();
    case ArticleShowMode::Raw:
        return article.RawSource();
    case ArticleShowMode::Sections: {
        QString out;
        // An article that has not been downloaded gives an empty listing.
        if (!article.Downloaded())
            return out;
        const TBodySections sections = article.Sections();
        for (const TBodySection &s : sections.Sections())
            out += QString::number(int(s.Kind)) + u'\t' + QString::number(s.LineCount()) + u'\n';
        return out;
    }
    }
    return QString();
}

} // namespace vantor
