/*
 * Tests RegistryStore, a store of named values under backslash-separated keys. It is kept as a
 * user file under DataRoot and a machine file under ProgramDir, both INI files. Each test runs in
 * its own TempRoot. The tests cover key names that ignore case and a leading backslash, value
 * order, deleting and taking values, and failure when the file cannot be written. They also cover
 * the helpers that read and take the passed URL and the ignore-default-check mark, and two threads
 * writing the same user file at once.
 */
#include "base/paths.h"
#include "store/registry.h"
#include "test_support.h"

#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace vantor;
using namespace Qt::Literals::StringLiterals;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    test::TempRoot root;
};

// Written without a leading backslash, although some reads below use one.
const QString kDock = u"Software\\Brackwell\\Vantor2\\Dock\\FindBar"_s;

} // namespace

TEST_F(RegistryTest, StoresLiveWhereTheProgramLooks)
{
    EXPECT_EQ(RegistryStore::User().FilePath(), DataRoot() + u"registry.ini"_s);
    EXPECT_EQ(RegistryStore::Machine().FilePath(), ProgramDir() + u"machine.ini"_s);
}

TEST_F(RegistryTest, ValuesRoundTripInBothStores)
{
    for (RegistryStore store : {RegistryStore::User(), RegistryStore::Machine()}) {
        SCOPED_TRACE(store.FilePath().toStdString());
        EXPECT_FALSE(store.KeyExists(kDock));
        EXPECT_FALSE(store.Read(kDock, u"Visible"_s).has_value());
        ASSERT_TRUE(store.Write(kDock, u"Visible"_s, u"1"_s));
        ASSERT_TRUE(store.Write(kDock, u"Position"_s, u"a=b"_s));
        EXPECT_TRUE(store.KeyExists(kDock));
        // Leading backslash and letter case of the key do not matter.
        EXPECT_EQ(store.Read(u"\\software\\brackwell\\vantor2\\dock\\findbar"_s, u"visible"_s), u"1"_s);
        EXPECT_EQ(store.Read(kDock, u"Position"_s), u"a=b"_s);
        // ValueNames returns names in the order they were first written.
        EXPECT_EQ(store.ValueNames(kDock), QStringList({u"Visible"_s, u"Position"_s}));
        EXPECT_TRUE(QFile::exists(store.FilePath()));

        EXPECT_TRUE(store.DeleteValue(kDock, u"Visible"_s));
        // A second delete of the same value reports false.
        EXPECT_FALSE(store.DeleteValue(kDock, u"Visible"_s));
        EXPECT_FALSE(store.Read(kDock, u"Visible"_s).has_value());
        // Take returns the value and removes it, so a second Take finds nothing.
        EXPECT_EQ(store.Take(kDock, u"Position"_s), u"a=b"_s);
        EXPECT_FALSE(store.Take(kDock, u"Position"_s).has_value());
        EXPECT_TRUE(store.KeyExists(kDock)) << "deleting values keeps the key";
        EXPECT_TRUE(store.DeleteKey(kDock));
        EXPECT_FALSE(store.KeyExists(kDock));
    }
    // The two stores are separate files.
    RegistryStore::User().Write(VantorRegistryKey(), u"Where"_s, u"user"_s);
    EXPECT_FALSE(RegistryStore::Machine().Read(VantorRegistryKey(), u"Where"_s).has_value());
}

TEST_F(RegistryTest, PassedUrlIsTakenOnce)
{
    EXPECT_FALSE(TakePassedURL().has_value());
    ASSERT_TRUE(WritePassedURL(u"news://first/comp.lang.c"_s));
    ASSERT_TRUE(WritePassedURL(u"news://second/alt.test"_s)); // a later launch overwrites
    EXPECT_EQ(ReadPassedURL(), u"news://second/alt.test"_s);
    // The passed URL lives in the user store under the program key. A later write replaces the
    // earlier one, and Take clears it for both Take and Read.
    EXPECT_EQ(RegistryStore::User().Read(u"\\Software\\Brackwell\\Vantor2"_s, u"PassedURL"_s),
              u"news://second/alt.test"_s);
    EXPECT_EQ(TakePassedURL(), u"news://second/alt.test"_s);
    EXPECT_FALSE(TakePassedURL().has_value());
    EXPECT_FALSE(ReadPassedURL().has_value());
}

TEST_F(RegistryTest, IgnoreDefaultCheckIsTakenOnlyWhenTrue)
{
    EXPECT_FALSE(TakeIgnoreDefaultCheck());
    ASSERT_TRUE(WriteIgnoreDefaultCheck(false));
    EXPECT_FALSE(TakeIgnoreDefaultCheck());
    // Take removes the mark only when it is true. A false value stays readable as false.
    EXPECT_EQ(RegistryStore::Machine().ReadBool(VantorRegistryKey(), u"IgnoreDefaultCheck"_s), false)
        << "a false value stays";
    ASSERT_TRUE(WriteIgnoreDefaultCheck(true));
    EXPECT_TRUE(TakeIgnoreDefaultCheck());
    EXPECT_FALSE(TakeIgnoreDefaultCheck()) << "skipped once only";

    // An installer may write the mark in words.
    test::WriteFile(RegistryStore::Machine().FilePath(), "[Software\\Brackwell\\Vantor2]\nIgnoreDefaultCheck=True\n");
    EXPECT_TRUE(TakeIgnoreDefaultCheck());
}

TEST_F(RegistryTest, UnwritableStoreReportsFailure)
{
    // A store whose folder is a plain file cannot be written by anyone.
    test::WriteFile(root.root() + u"blocker"_s, "x");
    // The store's folder path runs through a plain file, so the folder cannot exist. Write returns
    // false and both reads come back empty.
    RegistryStore store(root.root() + u"blocker/registry.ini"_s);
    EXPECT_FALSE(store.Write(kDock, u"Visible"_s, u"1"_s));
    EXPECT_FALSE(store.Read(kDock, u"Visible"_s).has_value());
    EXPECT_FALSE(store.Take(kDock, u"Visible"_s).has_value());
}

// Two threads, each with its own RegistryStore on the same user file, write 40 values each with
// prefixes A and B. All 80 must survive, so neither writer may drop the other's values.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    constexpr int count = 40;
    const auto writer = [](const QString &prefix) {
        RegistryStore store = RegistryStore::User();
        for (int i = 0; i < count; ++i)
            store.Write(VantorRegistryKey(), prefix + QString::number(i), QString::number(i));
    };
    std::thread a(writer, u"A"_s);
    std::thread b(writer, u"B"_s);
    a.join();
    b.join();
    const QStringList names = RegistryStore::User().ValueNames(VantorRegistryKey());
    EXPECT_EQ(names.size(), 2 * count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(RegistryStore::User().Read(VantorRegistryKey(), u"A"_s + QString::number(i)), QString::number(i));
        EXPECT_EQ(RegistryStore::User().Read(VantorRegistryKey(), u"B"_s + QString::number(i)), QString::number(i));
    }
}
