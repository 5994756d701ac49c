/*
 * Tests the two ways of arranging news messages into trees. ThreadByReferences hangs each message
 * under a message its References header names, then joins the roots that are left by subject.
 * ThreadBySubject hangs the parts of a multi-part post under one root. Each test builds messages
 * through Records and runs one threading call, which fills the roots list and sets Parent and
 * Children on the messages; the test then checks roots, child order and part counters. The
 * messages live as long as the Records object, so every pointer checked stays valid to the end of
 * the test.
 */
#include "model/news_message.h"
#include "model/threading.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// A list of records made from (Message-ID, subject, references) triples.
class Records {
public:
    // Makes a message from a fresh row and returns the pointer just appended to list. Row ids run
    // 1, 2, 3 in the order of adding, so no two records share a row id even when their Message-IDs
    // are equal.
    TNewsMessage *add(const QByteArray &messageId, const QByteArray &subject, const QByteArray &refs = {})
    {
        NewsMessageRow row;
        row.id = qint64(m_owned.size()) + 1;
        row.messageId = messageId;
        row.subject = subject;
        row.references = refs;
        // The unique_ptr keeps each message at a fixed address, so the raw pointers in list stay
        // valid when m_owned grows.
        m_owned.push_back(TNewsMessage::Create(row));
        list.append(m_owned.back().get());
        return list.back();
    }
    QList<TNewsMessage *> list;
    // Records leaves this empty; the threading calls write their roots into it.
    QList<TNewsMessage *> roots;

private:
    std::vector<std::unique_ptr<TNewsMessage>> m_owned;
};

// Gives the subjects in list order, so a wrong order in roots or children shows up in the
// comparison.
QStringList subjects(const QList<TNewsMessage *> &list)
{
    QStringList out;
    for (TNewsMessage *m : list)
        out << m->Subject();
    return out;
}

} // namespace

TEST(ReferenceThreading, RepliesHangUnderTheNewestKnownReference)
{
    Records r;
    auto *a = r.add("<a@x>", "Hello");
    auto *b = r.add("<b@x>", "Re: Hello", "<a@x>");
    auto *c = r.add("<c@x>", "Re: Hello", "<a@x> <b@x>");
    // The newest reference is unknown: the older one is the parent.
    auto *d = r.add("<d@x>", "Re: Hello", "<a@x> <gone@x>");
    ThreadByReferences(r.list, r.roots);
    EXPECT_EQ(r.roots, QList<TNewsMessage *>{a});
    // Children keep the order of the input list: b and d both hang under a, and b comes first
    // because it was added first.
    EXPECT_EQ(a->Children(), (QList<TNewsMessage *>{b, d}));
    EXPECT_EQ(b->Children(), QList<TNewsMessage *>{c});
    EXPECT_EQ(c->Parent(), b);
}

TEST(ReferenceThreading, AReplyBeforeItsParentIsARootAndJoinsBySubject)
{
    Records r;
    // This reply names a parent that comes after it in the list, so it gets no reference parent
    // and stays a root.
    auto *early = r.add("<r@x>", "Re: Topic", "<p@x>");
    auto *parent = r.add("<p@x>", "Topic");
    ThreadByReferences(r.list, r.roots);
    // The reply came first: it is the root; the parent joins it by subject.
    EXPECT_EQ(r.roots, QList<TNewsMessage *>{early});
    EXPECT_EQ(early->Children(), QList<TNewsMessage *>{parent});
}

TEST(ReferenceThreading, OnlyOneReplyPrefixIsDroppedWhenJoiningRoots)
{
    Records r;
    auto *hello = r.add("<1@x>", "Hello");
    auto *re = r.add("<2@x>", "Re: Hello", "<missing@x>");
    auto *reUpper = r.add("<3@x>", "  RE:   Hello  ", "<missing2@x>");
    auto *reRe = r.add("<4@x>", "Re: Re: Hello", "<missing3@x>");
    ThreadByReferences(r.list, r.roots);
    // One leading reply prefix is stripped, in any letter case and with surrounding blanks
    // trimmed. "  RE:   Hello  " becomes Hello and joins that root. "Re: Re: Hello" becomes "Re:
    // Hello", which no root subject equals, so it stays a root.
    EXPECT_EQ(r.roots, (QList<TNewsMessage *>{hello, reRe}));
    EXPECT_EQ(hello->Children(), (QList<TNewsMessage *>{re, reUpper}));
}

TEST(ReferenceThreading, EncodedSubjectsJoinByTheirDisplayText)
{
    Records r;
    // The three subjects give the same text in three spellings: an encoded word mixed with raw
    // UTF-8 bytes, a wholly encoded subject and plain raw bytes. Joining compares display text, so
    // both replies land under the first message.
    auto *hello = r.add("<1@x>", "Gr=?UTF-8?Q?=C3=BC?=\xc3\x9f" "e");
    auto *re = r.add("<2@x>", "Re: =?UTF-8?B?R3LDvMOfZQ==?=", "<missing@x>");
    auto *plain = r.add("<3@x>", "Re: Gr\xc3\xbc\xc3\x9f" "e", "<missing2@x>");
    ThreadByReferences(r.list, r.roots);
    EXPECT_EQ(r.roots, QList<TNewsMessage *>{hello});
    EXPECT_EQ(hello->Children(), (QList<TNewsMessage *>{re, plain}));
}

TEST(ReferenceThreading, ADuplicateMessageIdIsNeitherRootNorParent)
{
    Records r;
    auto *first = r.add("<dup@x>", "One");
    // Both records carry the same Message-ID. The reply's reference resolves to the first, and the
    // second is left out of the tree altogether.
    auto *second = r.add("<dup@x>", "Two");
    auto *reply = r.add("<r@x>", "Re: Two", "<dup@x>");
    ThreadByReferences(r.list, r.roots);
    EXPECT_EQ(r.roots, QList<TNewsMessage *>{first});
    EXPECT_EQ(first->Children(), QList<TNewsMessage *>{reply});
    EXPECT_EQ(second->Parent(), nullptr);
    EXPECT_FALSE(r.roots.contains(second));
    // Still in the list: nothing is lost.
    EXPECT_EQ(r.list.size(), 3);
}

TEST(ReferenceThreading, BrokenAndHugeReferencesDoNotBreakThreading)
{
    Records r;
    auto *root = r.add("<root@x>", "Root");
    QByteArray many;
    // 3000 unknown references make a very long References header; threading must still find the
    // one known reference for deep.
    for (int i = 0; i < 3000; ++i)
        many += "<n" + QByteArray::number(i) + "@x> ";
    auto *deep = r.add("<deep@x>", "Re: Root", "<root@x> " + many);
    // With no closing brackets the references yield no usable Message-ID, and the subject matches
    // no root, so this message stays a root.
    auto *unbalanced = r.add("<u@x>", "Other", "<root@x <deep@x");
    // A message whose only reference is its own Message-ID is not made its own parent.
    auto *selfRef = r.add("<self@x>", "Self", "<self@x>");
    ThreadByReferences(r.list, r.roots);
    EXPECT_EQ(deep->Parent(), root);
    EXPECT_EQ(unbalanced->Parent(), nullptr);
    EXPECT_EQ(selfRef->Parent(), nullptr);
    // Roots keep the order of the input list.
    EXPECT_EQ(r.roots, (QList<TNewsMessage *>{root, unbalanced, selfRef}));
}

TEST(ReferenceThreading, RethreadingStartsAfresh)
{
    Records r;
    auto *a = r.add("<a@x>", "A");
    auto *b = r.add("<b@x>", "B", "<a@x>");
    ThreadByReferences(r.list, r.roots);
    // The second run must give the same tree as the first: a has only b as its child, and
    // ThreadMembers counts exactly a and b.
    ThreadByReferences(r.list, r.roots);
    EXPECT_EQ(r.roots, QList<TNewsMessage *>{a});
    EXPECT_EQ(a->Children(), QList<TNewsMessage *>{b});
    EXPECT_EQ(a->ThreadMembers().size(), 2);
}

TEST(SubjectThreading, PartsOfOnePostHangUnderTheFirstInTextOrder)
{
    Records r;
    // Parts are added out of order. The root is chosen by the text order of the subjects, not by
    // position in the list.
    r.add("<3@x>", "pic.jpg (3/3)");
    r.add("<1@x>", "pic.jpg (1/3)");
    r.add("<2@x>", "pic.jpg (2/3)");
    r.add("<o@x>", "Other [1/1]");
    ThreadBySubject(r.list, r.roots);
    // "Other [1/1]" was added last yet comes first, so roots follow subject order, not list order.
    EXPECT_EQ(subjects(r.roots), (QStringList{QStringLiteral("Other [1/1]"), QStringLiteral("pic.jpg (1/3)")}));
    EXPECT_EQ(subjects(r.roots.at(1)->Children()),
              (QStringList{QStringLiteral("pic.jpg (2/3)"), QStringLiteral("pic.jpg (3/3)")}));
    // The counter "(2/3)" is parsed into part number 2 and part total 3.
    EXPECT_EQ(r.roots.at(1)->Children().at(0)->PartNumber(), 2);
    EXPECT_EQ(r.roots.at(1)->Children().at(0)->PartTotal(), 3);
}

TEST(SubjectThreading, TwelvePartsSortAsTextAndReferencesPlayNoPart)
{
    // Runs once with part 1 and once without it. Without part 1 the root is part 10, the first
    // subject in text order.
    for (bool withFirst : {true, false}) {
        Records r;
        for (int i = 12; i >= 1; --i) {
            if (i == 1 && !withFirst)
                continue;
            // Every part names part 1 in References; subject threading must ignore this.
            r.add("<p" + QByteArray::number(i) + "@x>", "big.rar (" + QByteArray::number(i) + "/12)", "<p1@x>");
        }
        ThreadBySubject(r.list, r.roots);
        ASSERT_EQ(r.roots.size(), 1);
        QStringList order{r.roots.at(0)->Subject()};
        order += subjects(r.roots.at(0)->Children());
        QStringList expected;
        // Text order puts "10" before "2", giving 1, 10, 11, 12, 2 … 9 rather than numeric order.
        for (int i : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}) {
            if (i == 1 && !withFirst)
                continue;
            expected << QStringLiteral("big.rar (%1/12)").arg(i);
        }
        EXPECT_EQ(order, expected);
    }
}

TEST(SubjectThreading, EmptyCountersAndCounterOnlySubjects)
{
    Records r;
    auto *a = r.add("<a@x>", "file []");
    auto *b = r.add("<b@x>", "file [/]");
    auto *c = r.add("<c@x>", "file ");
    auto *d = r.add("<d@x>", "(1/2)");
    auto *e = r.add("<e@x>", "(2/2)");
    ThreadBySubject(r.list, r.roots);
    // "file [/]" loses its empty counter and keeps the blank: key "file ",
    // which no trimmed subject equals; "file []" has no counter at all.
    EXPECT_EQ(b->PartNumber(), -1);
    EXPECT_EQ(r.roots.size(), 4);
    EXPECT_TRUE(r.roots.contains(a));
    EXPECT_TRUE(r.roots.contains(b));
    EXPECT_TRUE(r.roots.contains(c));
    // "(1/2)" and "(2/2)" consist only of counters; stripping them leaves the same empty key, so
    // part 2 hangs under part 1.
    EXPECT_EQ(d->Children(), QList<TNewsMessage *>{e});
}
