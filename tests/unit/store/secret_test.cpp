/*
 * Tests ProtectSecret, UnprotectSecret, IsProtectedSecret and SecretKeyPath, each test in a fresh
 * temporary root. The first protect call creates a 32-byte key file of mode 0600 under DataRoot,
 * and later calls reuse it. Clear and empty values pass through without any key. Damaged values,
 * or values written under another key, read as empty. A key file with the wrong mode or size, or
 * one reached through a symbolic link, makes both directions throw SecretError. Eight threads
 * making their first call together must still end up sharing one key.
 */
#include "base/paths.h"
#include "store/secret.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace vantor;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each test gets its own TempRoot, so the key file starts absent and no key is left over from an
// earlier test.
class SecretTest : public ::testing::Test {
protected:
    test::TempRoot root;
};

// Keeps only the permission bits, so a regular file stored as 0100600 compares equal to 0600. A
// failed stat returns 0, so a missing key shows as a wrong mode instead of an error.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

TEST_F(SecretTest, RoundTripWithoutTheClearTextInTheStoredForm)
{
    // The cases are one character, an equals sign with spaces, multi-byte UTF-8 and 300
    // characters, so both length and encoding must survive the round trip.
    const QString cases[] = {u"a"_s, u"hunter2"_s, u"with=equals and spaces"_s, u"grüße ✓ 密码"_s,
                             QString(300, u'x')};
    for (const QString &clear : cases) {
        const QString stored = ProtectSecret(clear);
        EXPECT_TRUE(IsProtectedSecret(stored)) << stored.toStdString();
        EXPECT_TRUE(stored.startsWith(u"enc1:"));
        if (clear.size() >= 6) { // shorter texts may turn up in any base64 by chance
            EXPECT_FALSE(stored.contains(clear));
        }
        // The stored form has no line break, so it can be kept as one line of text.
        EXPECT_FALSE(stored.contains(u'\n'));
        EXPECT_EQ(UnprotectSecret(stored), clear);
    }
    // A fresh nonce each time: equal passwords do not give equal texts.
    EXPECT_NE(ProtectSecret(u"same"_s), ProtectSecret(u"same"_s));
}

TEST_F(SecretTest, KeyFileIsPrivateAndOutsideTheHomeFolder)
{
    // The key is made lazily, so it must not exist before the first protect call.
    EXPECT_FALSE(QFile::exists(SecretKeyPath()));
    ProtectSecret(u"x"_s);
    const QString key = SecretKeyPath();
    EXPECT_EQ(key, DataRoot() + u".vantor-key"_s);
    EXPECT_FALSE(key.startsWith(root.home()));
    // Mode 0600 and exactly 32 bytes are the shape that the refusal test demands; 0644 or 40 bytes
    // are rejected there.
    EXPECT_EQ(modeOf(key), mode_t(0600));
    EXPECT_EQ(QFileInfo(key).size(), 32);
    // The key stays: a later value decrypts with the same key.
    const QByteArray before = test::ReadFile(key);
    const QString stored = ProtectSecret(u"y"_s);
    EXPECT_EQ(test::ReadFile(key), before);
    EXPECT_EQ(UnprotectSecret(stored), u"y");
}

TEST_F(SecretTest, ClearAndEmptyValuesPassThrough)
{
    // Empty maps to empty and unprefixed text comes back unchanged. None of these calls creates
    // the key file.
    EXPECT_EQ(ProtectSecret(QString()), QString());
    EXPECT_EQ(UnprotectSecret(QString()), QString());
    EXPECT_EQ(UnprotectSecret(u"plain password"_s), u"plain password");
    EXPECT_FALSE(IsProtectedSecret(u"plain"_s));
    EXPECT_FALSE(QFile::exists(SecretKeyPath())) << "reading clear values needs no key";
}

TEST_F(SecretTest, UndecryptableValuesReadEmpty)
{
    const QString stored = ProtectSecret(u"secret"_s);
    QString flipped = stored;
    const qsizetype middle = flipped.size() / 2; // inside the cipher text
    // Swaps one base64 letter for another, so the value still decodes and only the content is
    // wrong; the test requires it to read as empty.
    flipped[middle] = flipped.at(middle) == u'A' ? u'B' : u'A';
    // The other cases are a prefix with nothing after it, a payload that is not base64, and four
    // characters that decode to just three bytes.
    const QString cases[] = {flipped, u"enc1:"_s, u"enc1:!!!not base64"_s, u"enc1:AAAA"_s};
    for (const QString &bad : cases)
        EXPECT_EQ(UnprotectSecret(bad), QString()) << bad.toStdString();

    // Another key (a home folder restored elsewhere) cannot read it either.
    QFile::remove(SecretKeyPath());
    // With the key removed, reading does not bring the value back, and the new key made by the
    // next protect call cannot read it either.
    EXPECT_EQ(UnprotectSecret(stored), QString());
    ProtectSecret(u"new key"_s);
    EXPECT_EQ(UnprotectSecret(stored), QString());
}

TEST_F(SecretTest, UnfitKeyFileIsRefusedLoudly)
{
    ProtectSecret(u"x"_s);
    const QString key = SecretKeyPath();
    const QString stored = ProtectSecret(u"x"_s);

    // A key readable by group and others is refused both when protecting and when unprotecting.
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0644), 0);
    EXPECT_THROW(ProtectSecret(u"x"_s), SecretError);
    EXPECT_THROW(UnprotectSecret(stored), SecretError);

    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0600), 0);
    // The right mode with 40 bytes instead of 32 is refused as well.
    test::WriteFile(key, QByteArray(40, 'k'));
    EXPECT_THROW(ProtectSecret(u"x"_s), SecretError);

    QFile::remove(key);
    // The key path becomes a link to a well-sized 32-byte file, yet it is still refused.
    ASSERT_TRUE(QFile::link(root.root() + u"elsewhere"_s, key));
    test::WriteFile(root.root() + u"elsewhere"_s, QByteArray(32, 'k'));
    EXPECT_THROW(ProtectSecret(u"x"_s), SecretError) << "a symbolic link is not followed";
}

TEST_F(SecretTest, ConcurrentFirstUseAgreesOnOneKey)
{
    // Eight threads protect at once on a root with no key. If two of them made different keys,
    // some values below would not decrypt.
    constexpr int threads = 8;
    std::vector<QString> stored(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&stored, i] { stored[size_t(i)] = ProtectSecret(u"pw%1"_s.arg(i)); });
    for (auto &t : workers)
        t.join();
    for (int i = 0; i < threads; ++i)
        EXPECT_EQ(UnprotectSecret(stored[size_t(i)]), u"pw%1"_s.arg(i));
    EXPECT_EQ(modeOf(SecretKeyPath()), mode_t(0600));
    // Only the key file is left behind, no temporary files.
    const QStringList left = QDir(DataRoot()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, because the key name starts with a dot.
    EXPECT_EQ(left, QStringList{u".vantor-key"_s});
}
