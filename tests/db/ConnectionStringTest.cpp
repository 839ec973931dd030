// Connection strings: which driver serves each provider choice, and how inputs are quoted so that the
// driver reads back exactly the value given and never a key the input smuggled in.

#include <gtest/gtest.h>

#include <map>

#include "app/db/ConnectionString.h"
#include "app/db/SqlConnection.h"
#include "runtime/CodePage.h"
#include "runtime/Exceptions.h"

using namespace plova::app::db;
using plova::rt::utf16ToUtf8;
using plova::rt::utf8ToUtf16;

namespace {

// Reads a connection string the way each driver family does. FreeTDS ends a braced value at the first
// "}" followed by ";" or the end; the Microsoft drivers read "}}" inside braces as one "}".
// Repeated keys are kept in order, so an injected duplicate shows up.
std::vector<std::pair<std::string, std::string>> parse(const std::u16string& text, DriverFamily family) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string s = utf16ToUtf8(text);
    size_t i = 0;
    while (i < s.size()) {
        size_t eq = s.find('=', i);
        if (eq == std::string::npos) throw std::runtime_error("no '=' after " + s.substr(i));
        std::string key = s.substr(i, eq - i);
        size_t v = eq + 1;
        std::string value;
        if (v < s.size() && s[v] == '{') {
            size_t k = v + 1;
            if (family == DriverFamily::FreeTds) {
                size_t end = k;
                for (;; ++end) {
                    end = s.find('}', end);
                    if (end == std::string::npos) throw std::runtime_error("unclosed brace");
                    if (end + 1 == s.size() || s[end + 1] == ';') break;
                }
                value = s.substr(k, end - k);
                i = end + 1;
            } else {
                for (;; ++k) {
                    if (k >= s.size()) throw std::runtime_error("unclosed brace");
                    if (s[k] == '}') {
                        if (k + 1 < s.size() && s[k + 1] == '}') {
                            value += '}';
                            ++k;
                            continue;
                        }
                        break;
                    }
                    value += s[k];
                }
                i = k + 1;
            }
        } else {
            size_t end = s.find(';', v);
            if (end == std::string::npos) end = s.size();
            value = s.substr(v, end - v);
            i = end;
        }
        if (i < s.size() && s[i] != ';') throw std::runtime_error("text after a braced value");
        if (i < s.size()) ++i;
        out.emplace_back(key, value);
    }
    return out;
}

std::map<std::string, std::string> keys(const std::u16string& text, DriverFamily family) {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : parse(text, family)) {
        EXPECT_FALSE(out.count(k)) << "key " << k << " appears twice in " << utf16ToUtf8(text);
        out[k] = v;
    }
    return out;
}

const char* familyName(DriverFamily f) { return f == DriverFamily::FreeTds ? "FreeTDS" : "Microsoft"; }

} // namespace

// ---------------------------------------------------------------- quoting

class QuoteRoundTrip : public ::testing::TestWithParam<std::tuple<DriverFamily, const char*>> {};

TEST_P(QuoteRoundTrip, DriverReadsBackExactlyTheValueAndNoOtherKey) {
    const auto [family, raw] = GetParam();
    ConnectionParams p;
    p.server = utf8ToUtf16(raw);
    p.database = utf8ToUtf16(raw);
    p.user = utf8ToUtf16(raw);
    p.password = utf8ToUtf16(raw);
    const DriverChoice driver{family == DriverFamily::FreeTds ? u"FreeTDS" : u"ODBC Driver 18 for SQL Server",
                              family};
    const std::u16string text = buildConnectionString(driver, p);
    const auto k = keys(text, family);
    EXPECT_EQ(k.at("UID"), raw) << utf16ToUtf8(text);
    EXPECT_EQ(k.at("PWD"), raw);
    EXPECT_EQ(k.at("DATABASE"), raw);
    if (family == DriverFamily::FreeTds) {
        EXPECT_EQ(k.at("SERVER"), raw);
        EXPECT_EQ(k.size(), 8u) << utf16ToUtf8(text);  // DRIVER SERVER TDS_Version ClientCharset DATABASE UID PWD APP
    } else {
        EXPECT_EQ(k.size(), 6u) << utf16ToUtf8(text);  // DRIVER SERVER DATABASE UID PWD APP
    }
    EXPECT_FALSE(k.count("Trusted_Connection"));
}

INSTANTIATE_TEST_SUITE_P(
    NastyValues, QuoteRoundTrip,
    ::testing::Combine(::testing::Values(DriverFamily::FreeTds, DriverFamily::Microsoft),
                       ::testing::Values("plain", "p;w", "p}w", "{p}", "}", "{", "a}}b", "x;UID=evil",
                                         "pw;Trusted_Connection=yes", "a=b", " lead", "trail ", "tab\there",
                                         "ends}", "{x}")),
    [](const auto& info) {
        std::string name = familyName(std::get<0>(info.param));
        return name + "_" + std::to_string(info.index);
    });

TEST(ConnectionString, FreeTdsGetsPortTdsVersionAndCharsetAsSeparateKeys) {
    ConnectionParams p{u"127.0.0.1", 14330, u"BRAXOLD", u"sa", u"pw", Authentication::Server};
    const auto k = keys(buildConnectionString({u"FreeTDS", DriverFamily::FreeTds}, p), DriverFamily::FreeTds);
    EXPECT_EQ(k.at("DRIVER"), "FreeTDS");
    EXPECT_EQ(k.at("SERVER"), "127.0.0.1");
    EXPECT_EQ(k.at("PORT"), "14330");
    EXPECT_EQ(k.at("TDS_Version"), "7.4");
    EXPECT_EQ(k.at("ClientCharset"), "UTF-8");
}

TEST(ConnectionString, MicrosoftDriverTakesThePortAfterACommaAndItsNameInBraces) {
    ConnectionParams p{u"db.example", 1433, u"BRAXOLD", u"sa", u"pw", Authentication::Server};
    const std::u16string text = buildConnectionString({u"ODBC Driver 17 for SQL Server", DriverFamily::Microsoft}, p);
    EXPECT_EQ(text.rfind(u"DRIVER={ODBC Driver 17 for SQL Server};", 0), 0u) << utf16ToUtf8(text);
    const auto k = keys(text, DriverFamily::Microsoft);
    EXPECT_EQ(k.at("SERVER"), "db.example,1433");
    EXPECT_FALSE(k.count("PORT"));
}

TEST(ConnectionString, WindowsAuthenticationAsksForIntegratedLoginAndSendsNoCredentials) {
    for (auto family : {DriverFamily::FreeTds, DriverFamily::Microsoft}) {
        ConnectionParams p{u"srv", 0, u"BRAXOLD", u"sa", u"secret", Authentication::Windows};
        const auto k = keys(buildConnectionString({u"FreeTDS", family}, p), family);
        EXPECT_EQ(k.at("Trusted_Connection"), "yes") << familyName(family);
        EXPECT_FALSE(k.count("UID")) << familyName(family);
        EXPECT_FALSE(k.count("PWD")) << familyName(family);
    }
}

TEST(ConnectionString, ValueFreeTdsCannotCarryIsRefusedWithoutShowingIt) {
    ConnectionParams p{u"srv", 0, u"BRAXOLD", u"sa", u"top};secret", Authentication::Server};
    try {
        buildConnectionString({u"FreeTDS", DriverFamily::FreeTds}, p);
        FAIL() << "no exception";
    } catch (const plova::rt::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("top};secret"), std::string::npos) << e.what();
    }
    // The Microsoft drivers can: "}" doubled inside braces.
    const auto k = keys(buildConnectionString({u"ODBC Driver 18 for SQL Server", DriverFamily::Microsoft}, p),
                        DriverFamily::Microsoft);
    EXPECT_EQ(k.at("PWD"), "top};secret");
}

TEST(ConnectionString, NulInAValueIsRefused) {
    EXPECT_FALSE(quoteValue(std::u16string(u"a\0b", 3), DriverFamily::Microsoft));
    EXPECT_FALSE(quoteValue(std::u16string(u"a\0b", 3), DriverFamily::FreeTds));
}

// ---------------------------------------------------------------- drivers

struct DriverCase {
    const char* name;
    Provider provider;
    std::vector<std::u16string> installed;
    std::u16string library;
    std::u16string driver;       // expected DRIVER value, or empty when an error is expected
    DriverFamily family;
    const char* errorPart;       // part of the expected message
};

class ChooseDriver : public ::testing::TestWithParam<DriverCase> {};

TEST_P(ChooseDriver, PicksTheDriverOrNamesWhatIsMissing) {
    const DriverCase& c = GetParam();
    if (!c.driver.empty()) {
        const DriverChoice d = chooseDriver(c.provider, c.installed, c.library);
        EXPECT_EQ(utf16ToUtf8(d.driver), utf16ToUtf8(c.driver));
        EXPECT_EQ(d.family, c.family);
    } else {
        try {
            chooseDriver(c.provider, c.installed, c.library);
            FAIL() << "no exception";
        } catch (const plova::rt::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.errorPart), std::string::npos) << e.what();
        }
    }
}

const std::u16string kMs18(kDriverMsodbc18), kMs17(kDriverMsodbc17), kTds(kDriverFreeTds);

INSTANTIATE_TEST_SUITE_P(
    Providers, ChooseDriver,
    ::testing::Values(
        DriverCase{"DirectRegistered", Provider::Direct, {kMs18, kTds}, u"", kTds, DriverFamily::FreeTds, ""},
        DriverCase{"DirectByLibraryPath", Provider::Direct, {}, u"/usr/lib/odbc/libtdsodbc.so",
                   u"/usr/lib/odbc/libtdsodbc.so", DriverFamily::FreeTds, ""},
        DriverCase{"DirectMissing", Provider::Direct, {kMs18}, u"", u"", DriverFamily::FreeTds, "\"FreeTDS\""},
        DriverCase{"NativePrefers18", Provider::NativeClient, {kMs17, kMs18}, u"", kMs18, DriverFamily::Microsoft, ""},
        DriverCase{"NativeFallsBackTo17", Provider::NativeClient, {kTds, kMs17}, u"", kMs17, DriverFamily::Microsoft, ""},
        DriverCase{"NativeMissing", Provider::NativeClient, {kTds}, u"/x/libtdsodbc.so", u"", DriverFamily::Microsoft,
                   "ODBC Driver 18 for SQL Server"},
        DriverCase{"AutoPrefersMicrosoft", Provider::Auto, {kTds, kMs17}, u"", kMs17, DriverFamily::Microsoft, ""},
        DriverCase{"AutoFallsBackToFreeTds", Provider::Auto, {kTds}, u"", kTds, DriverFamily::FreeTds, ""},
        DriverCase{"AutoNothingInstalled", Provider::Auto, {}, u"", u"", DriverFamily::FreeTds, "No ODBC driver"},
        DriverCase{"CompactRefused", Provider::Compact, {kMs18, kTds}, u"", u"", DriverFamily::FreeTds, "prCompact"},
        DriverCase{"LegacyIsWindowsOnly", Provider::SQL, {kTds}, u"", u"", DriverFamily::Microsoft, "\"SQL Server\""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- connection options

struct OptionsCase {
    const char* name;
    std::vector<const char*> options;
    const char* driver;     // expected DRIVER value, or nullptr when an error is expected
    bool trusted;
    const char* errorPart;
};

class ConnectionOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ConnectionOptions, OptionLinesChooseProviderAndAuthentication) {
    const OptionsCase& c = GetParam();
    SqlConnection conn;
    conn.setServer(QStringLiteral("srv"));
    conn.setUsername(QStringLiteral("sa"));
    conn.setPassword(QStringLiteral("pw"));
    for (const char* o : c.options) conn.specificOptions() << QString::fromUtf8(o);
    const std::vector<std::u16string> installed = {kTds, kMs17};
    if (c.driver) {
        const std::u16string text = conn.connectionString(installed, u"");
        const auto family = std::string(c.driver) == "FreeTDS" ? DriverFamily::FreeTds : DriverFamily::Microsoft;
        const auto k = keys(text, family);
        EXPECT_EQ(k.at("DRIVER"), c.driver);
        EXPECT_EQ(k.count("Trusted_Connection") == 1, c.trusted);
        EXPECT_EQ(k.count("PWD") == 1, !c.trusted);
    } else {
        try {
            conn.connectionString(installed, u"");
            FAIL() << "no exception";
        } catch (const plova::rt::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.errorPart), std::string::npos) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConnectionOptions,
    ::testing::Values(
        OptionsCase{"DirectServer", {"SQL Server.Provider=prDirect", "SQL Server.Authentication=auServer"},
                    "FreeTDS", false, ""},
        OptionsCase{"NativeWindows", {"SQL Server.Provider=prNativeClient", "SQL Server.Authentication=auWindows"},
                    "ODBC Driver 17 for SQL Server", true, ""},
        OptionsCase{"EmptyProviderIsAuto", {"SQL Server.Provider=", "SQL Server.Authentication=auServer"},
                    "ODBC Driver 17 for SQL Server", false, ""},
        OptionsCase{"NoOptions", {}, "ODBC Driver 17 for SQL Server", false, ""},
        OptionsCase{"UnknownProvider", {"SQL Server.Provider=prBogus"}, nullptr, false, "Unknown provider 'prBogus'"},
        OptionsCase{"UnknownAuthentication", {"SQL Server.Authentication=auNone"}, nullptr, false, "auNone"},
        OptionsCase{"UnknownOption", {"SQL Server.ForceCreateDatabase=False"}, nullptr, false,
                    "SQL Server.ForceCreateDatabase"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqlConnection, RefusedProviderFailsAfterBeforeConnectAndFiresNothingElse) {
    SqlConnection conn;
    int before = 0, after = 0;
    conn.beforeConnect = [&] { ++before; };
    conn.afterConnect = [&] { ++after; };
    conn.afterDisconnect = [&] { ++after; };
    conn.specificOptions() << QStringLiteral("SQL Server.Provider=prCompact");
    EXPECT_THROW(conn.connect(), plova::rt::Exception);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(conn.connected());
    conn.disconnect();  // not connected: nothing happens
    EXPECT_EQ(after, 0);
}

TEST(SqlConnection, ErrorInBeforeConnectAbortsTheAttempt) {
    SqlConnection conn;
    bool after = false;
    conn.beforeConnect = [] { throw plova::rt::Exception("Pilih tipe koneksi SQLServernya"); };
    conn.afterConnect = [&] { after = true; };
    try {
        conn.connect();
        FAIL() << "no exception";
    } catch (const plova::rt::Exception& e) {
        EXPECT_STREQ(e.what(), "Pilih tipe koneksi SQLServernya");
    }
    EXPECT_FALSE(after);
    EXPECT_FALSE(conn.connected());
}
