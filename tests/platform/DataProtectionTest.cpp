#include "platform/DataProtection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace plova::platform;

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        m_root = fs::temp_directory_path() / ("plova-protect-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(m_root);
        m_keys = m_root / "config" / "keys";
        setKeyDirectory(m_keys);
    }
    void TearDown() override
    {
        setKeyDirectory({});
        fs::remove_all(m_root);
    }

    fs::path keyFile() const { return m_keys / "protect.key"; }

    fs::path m_root;
    fs::path m_keys;
};

struct Plain {
    const char *name;
    std::string value;
    friend std::ostream &operator<<(std::ostream &os, const Plain &p) { return os << p.name; }
};

class RoundTrip : public DataProtectionTest, public ::testing::WithParamInterface<Plain> {};

TEST_P(RoundTrip, ProtectedValueReadsBack)
{
    const std::string plain = GetParam().value;
    const std::string stored = protect(plain);
    EXPECT_TRUE(isProtected(stored));
    EXPECT_EQ(stored.rfind("enc1:", 0), 0u);
    if (!plain.empty()) {
        EXPECT_EQ(stored.find(plain), std::string::npos) << "the plain text must not show in the stored form";
    }
    const auto back = unprotect(stored);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plain);
}

INSTANTIATE_TEST_SUITE_P(Values, RoundTrip,
                         ::testing::Values(Plain{"Empty", ""}, Plain{"Ascii", "sa-Passw0rd"},
                                           Plain{"Utf8AndPunctuation", "p\xc3\xa4ss w\xc3\xb6rd|;=\"'"},
                                           Plain{"NulInside", std::string("nul\0inside", 10)},
                                           Plain{"Long", std::string(1000, 'x')}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataProtectionTest, SameValueProtectsDifferentlyEachTime)
{
    const auto a = protect("secret");
    const auto b = protect("secret");
    EXPECT_NE(a, b);
    EXPECT_EQ(unprotect(a), unprotect(b));
}

TEST_F(DataProtectionTest, KeyFileIsCreatedOnFirstUseReadableByOwnerOnly)
{
    EXPECT_FALSE(fs::exists(keyFile()));
    protect("x");
    struct stat st {};
    ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(m_keys.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // Only the key file is left in the folder (no temporary names).
    EXPECT_EQ(std::distance(fs::directory_iterator(m_keys), fs::directory_iterator()), 1);
}

TEST_F(DataProtectionTest, FirstUsesAtOnceAgreeOnOneKey)
{
    // Several saves racing to create the key: each value must stay readable afterwards.
    std::vector<std::string> stored(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < stored.size(); ++i)
        threads.emplace_back([&stored, i] { stored[i] = protect("value " + std::to_string(i)); });
    for (auto &t : threads)
        t.join();
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(unprotect(stored[i]), std::optional<std::string>("value " + std::to_string(i)));
}

TEST_F(DataProtectionTest, PlainValueFromOlderFileIsTakenAsIs)
{
    EXPECT_FALSE(isProtected("hunter2"));
    EXPECT_EQ(unprotect("hunter2"), std::optional<std::string>("hunter2"));
    EXPECT_EQ(unprotect(""), std::optional<std::string>(""));
    EXPECT_FALSE(fs::exists(keyFile())) << "reading must not create a key";
}

TEST_F(DataProtectionTest, DamagedValuesYieldNothing)
{
    const std::string good = protect("secret");
    std::string flipped = good;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const std::string cases[] = {
        flipped,
        good.substr(0, good.size() - 4),
        "enc1:",
        "enc1:!!!not base64!!!",
        "enc1:AAAA",
        good + "AAAA",
    };
    for (const auto &stored : cases) {
        EXPECT_TRUE(isProtected(stored));
        EXPECT_EQ(unprotect(stored), std::nullopt) << stored;
    }
}

TEST_F(DataProtectionTest, ValueOfAnotherUserYieldsNothing)
{
    const std::string stored = protect("secret");
    setKeyDirectory(m_root / "other-user");
    protect("their own"); // a different key
    EXPECT_EQ(unprotect(stored), std::nullopt);
    setKeyDirectory(m_root / "no-key-here");
    EXPECT_EQ(unprotect(stored), std::nullopt);
    EXPECT_FALSE(fs::exists(m_root / "no-key-here"));
}

TEST_F(DataProtectionTest, BrokenKeyFileIsReportedAndKept)
{
    fs::create_directories(m_keys);
    std::ofstream(keyFile()) << "short";
    EXPECT_THROW(protect("secret"), DataProtectionError);
    EXPECT_EQ(fs::file_size(keyFile()), 5u) << "an unreadable key must not be replaced";
    EXPECT_EQ(unprotect("enc1:" + std::string(80, 'A')), std::nullopt);
}

TEST_F(DataProtectionTest, KeyFolderThatCannotBeCreatedIsReported)
{
    std::ofstream(m_root / "blocker") << "a file where a folder should be";
    setKeyDirectory(m_root / "blocker" / "keys");
    try {
        protect("secret");
        FAIL() << "expected DataProtectionError";
    } catch (const DataProtectionError &e) {
        EXPECT_NE(std::string(e.what()).find("blocker"), std::string::npos) << e.what();
    }
}

TEST_F(DataProtectionTest, KeyFolderFollowsEnvironment)
{
    setKeyDirectory({});
    const char *oldKeyDir = std::getenv("PLOVA_KEY_DIR");
    const char *oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedKeyDir = oldKeyDir ? oldKeyDir : "";
    const std::string savedXdg = oldXdg ? oldXdg : "";

    ::setenv("XDG_CONFIG_HOME", (m_root / "xdg").c_str(), 1);
    ::unsetenv("PLOVA_KEY_DIR");
    EXPECT_EQ(keyDirectory(), m_root / "xdg" / "Velqar" / "Dorvex");
    ::setenv("PLOVA_KEY_DIR", (m_root / "explicit").c_str(), 1);
    EXPECT_EQ(keyDirectory(), m_root / "explicit");
    setKeyDirectory(m_keys);
    EXPECT_EQ(keyDirectory(), m_keys);

    oldKeyDir ? ::setenv("PLOVA_KEY_DIR", savedKeyDir.c_str(), 1) : ::unsetenv("PLOVA_KEY_DIR");
    oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
