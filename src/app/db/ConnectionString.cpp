#include "app/db/ConnectionString.h"

#include <algorithm>
#include <filesystem>

#include "runtime/CodePage.h"
#include "runtime/Exceptions.h"
#include "runtime/Numbers.h"

namespace plova::app::db {

std::optional<Provider> providerFromName(std::u16string_view name) {
    if (name.empty() || name == u"prAuto") return Provider::Auto;
    if (name == u"prSQL") return Provider::SQL;
    if (name == u"prNativeClient") return Provider::NativeClient;
    if (name == u"prCompact") return Provider::Compact;
    if (name == u"prDirect") return Provider::Direct;
    return std::nullopt;
}

std::optional<Authentication> authenticationFromName(std::u16string_view name) {
    if (name == u"auWindows") return Authentication::Windows;
    if (name == u"auServer") return Authentication::Server;
    return std::nullopt;
}

namespace {

bool has(const std::vector<std::u16string>& installed, std::u16string_view name) {
    return std::find(installed.begin(), installed.end(), name) != installed.end();
}

std::optional<DriverChoice> freeTds(const std::vector<std::u16string>& installed,
                                    std::u16string_view library) {
    if (has(installed, kDriverFreeTds)) return DriverChoice{std::u16string(kDriverFreeTds), DriverFamily::FreeTds};
    if (!library.empty()) return DriverChoice{std::u16string(library), DriverFamily::FreeTds};
    return std::nullopt;
}

std::optional<DriverChoice> microsoft(const std::vector<std::u16string>& installed) {
    for (auto name : {kDriverMsodbc18, kDriverMsodbc17})
        if (has(installed, name)) return DriverChoice{std::u16string(name), DriverFamily::Microsoft};
    return std::nullopt;
}

std::u16string u16(std::string_view ascii) { return rt::utf8ToUtf16(ascii); }

} // namespace

DriverChoice chooseDriver(Provider provider, const std::vector<std::u16string>& installed,
                          std::u16string_view freeTdsLibrary) {
    switch (provider) {
    case Provider::Direct:
        if (auto d = freeTds(installed, freeTdsLibrary)) return *d;
        throw rt::Exception(u"The ODBC driver \"FreeTDS\" that the provider prDirect uses is not installed");
    case Provider::NativeClient:
        if (auto d = microsoft(installed)) return *d;
        throw rt::Exception(u"The ODBC driver \"ODBC Driver 18 for SQL Server\" (or 17) that the provider "
                            u"prNativeClient uses is not installed");
    case Provider::SQL:
#ifdef _WIN32
        if (has(installed, kDriverLegacy)) return DriverChoice{std::u16string(kDriverLegacy), DriverFamily::Microsoft};
        throw rt::Exception(u"The ODBC driver \"SQL Server\" that the provider prSQL uses is not installed");
#else
        throw rt::Exception(u"The ODBC driver \"SQL Server\" that the provider prSQL uses exists on Windows only");
#endif
    case Provider::Compact:
        throw rt::Exception(u"The provider prCompact (SQL Server Compact) is not supported: it has no ODBC driver");
    case Provider::Auto:
        if (auto d = microsoft(installed)) return *d;
        if (auto d = freeTds(installed, freeTdsLibrary)) return *d;
        throw rt::Exception(u"No ODBC driver for SQL Server is installed (looked for \"ODBC Driver 18 for SQL "
                            u"Server\", \"ODBC Driver 17 for SQL Server\" and \"FreeTDS\")");
    }
    throw rt::Exception(u"Unknown provider");
}

std::u16string freeTdsLibraryPath() {
    // Where Debian's tdsodbc package puts the driver; the registered name "FreeTDS" is preferred.
    static const char* const candidates[] = {
        "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
        "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
        "/usr/lib/odbc/libtdsodbc.so",
        "/usr/local/lib/libtdsodbc.so",
    };
    std::error_code ec;
    for (const char* path : candidates)
        if (std::filesystem::exists(path, ec)) return u16(path);
    return {};
}

std::optional<std::u16string> quoteValue(std::u16string_view value, DriverFamily family) {
    if (value.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    bool plain = !value.empty() && value.front() != u' ' && value.back() != u' ';
    for (char16_t c : value)
        if (c == u';' || c == u'{' || c == u'}' || c == u'=' || c == u'\t' || c == u'\r' || c == u'\n')
            plain = false;
    if (plain) return std::u16string(value);
    if (value.empty()) return std::u16string();
    std::u16string out = u"{";
    if (family == DriverFamily::FreeTds) {
        // FreeTDS has no escape inside braces: the value runs to the first "}" followed by ";" or by the
        // end of the string, so only that sequence cannot be carried.
        if (value.find(u"};") != std::u16string_view::npos) return std::nullopt;
        out += value;
    } else {
        for (char16_t c : value) {
            out += c;
            if (c == u'}') out += u'}';
        }
    }
    out += u'}';
    return out;
}

std::u16string buildConnectionString(const DriverChoice& driver, const ConnectionParams& params) {
    std::u16string out;
    auto add = [&](std::u16string_view key, std::u16string_view value, std::u16string_view what) {
        auto quoted = quoteValue(value, driver.family);
        if (!quoted) {
            std::u16string msg = u"The ";
            msg += what;
            msg += u" contains characters that cannot be passed to the ODBC driver";
            if (driver.family == DriverFamily::FreeTds) msg += u" (\"};\" cannot be passed to FreeTDS)";
            throw rt::Exception(msg);
        }
        out += key;
        out += u'=';
        out += *quoted;
        out += u';';
    };
    if (driver.driver.front() == u'/' || driver.family == DriverFamily::FreeTds)
        add(u"DRIVER", driver.driver, u"driver name");
    else
        out += u"DRIVER={" + driver.driver + u"};";  // registered names contain blanks, never braces

    if (driver.family == DriverFamily::FreeTds) {
        add(u"SERVER", params.server, u"server name");
        if (params.port > 0) add(u"PORT", rt::IntToStr(params.port), u"port");
        add(u"TDS_Version", u"7.4", u"TDS version");
        add(u"ClientCharset", u"UTF-8", u"client character set");
    } else {
        std::u16string server = params.server;
        if (params.port > 0) server += u"," + rt::IntToStr(params.port);
        add(u"SERVER", server, u"server name");
    }
    if (!params.database.empty()) add(u"DATABASE", params.database, u"database name");
    if (params.authentication == Authentication::Windows) {
        add(u"Trusted_Connection", u"yes", u"authentication");
    } else {
        add(u"UID", params.user, u"user name");
        add(u"PWD", params.password, u"password");
    }
    add(u"APP", u"Plova Exporter", u"application name");
    return out;
}

} // namespace plova::app::db
