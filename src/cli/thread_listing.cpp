/*
 * Prints threads as indented trees, one tab-separated line per message with its ID, state letters,
 * subject and sender.
 */
#include "cli/thread_listing.h"

#include "model/news_message.h"

namespace vantor::cli {

QString StateLetters(const TNewsMessage *m)
{
    QString s;
    if (m->Downloaded())
        s += u'D';
    if (m->Read())
        s += u'R';
    if (m->Watched())
        s += u'W';
    if (m->Ignored())
        s += u'I';
    if (m->MarkedForDownload())
        s += u'M';
    if (m->MarkedForDeletion())
        s += u'X';
    if (m->CustomHighlight())
        s += u'H';
    // A message with no flag set shows "-", so the column is never empty; one downloaded and read
    // shows "DR".
    return s.isEmpty() ? QStringLiteral("-") : s;
}

// Every message of the roots' threads in tree order, two blanks per depth.
void PrintThreads(Context &ctx, const QList<TNewsMessage *> &roots)
{
    for (TNewsMessage *root : roots) {
        TNewsMessage *node = root;
        int depth = 0;
        while (node) {
            ctx.out << QString(depth * 2, u' ') << node->ID() << '\t' << StateLetters(node) << '\t'
                    << node->DisplaySubject() << '\t' << node->DisplayFrom() << '\n';
            if (node->FirstChild()) {
                node = node->FirstChild();
                ++depth;
                continue;
            }
            // Climbs while the node is the last of its siblings, one depth level per step, and
            // stops at the root so the walk never leaves this thread.
            while (node != root && !node->NextSibling()) {
                node = node->Parent();
                --depth;
            }
            // Reaching the root means the thread is done; the root's own siblings are never
            // followed.
            node = node == root ? nullptr : node->NextSibling();
        }
    }
}

} // namespace vantor::cli
