#pragma once
// How the connection's inputs become an ODBC connection string: which driver serves a provider choice,
// and how values are quoted so that no input can add keys of its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plova::app::db {

/// The provider choices of the connection options ("SQL Server.Provider=...").
enum class Provider { Auto, SQL, NativeClient, Compact, Direct };
/// "SQL Server.Authentication=auWindows" / "auServer".
enum class Authentication { Windows, Server };

/// "prAuto", "prSQL", "prNativeClient", "prCompact", "prDirect" (exact, as the settings store them).
/// An empty text is prAuto, the choice of a connection that names none; any other text: std::nullopt.
std::optional<Provider> providerFromName(std::u16string_view name);
std::optional<Authentication> authenticationFromName(std::u16string_view name);

/// Driver names as ODBC registers them.
inline constexpr std::u16string_view kDriverFreeTds = u"FreeTDS";
inline constexpr std::u16string_view kDriverMsodbc18 = u"ODBC Driver 18 for SQL Server";
inline constexpr std::u16string_view kDriverMsodbc17 = u"ODBC Driver 17 for SQL Server";
inline constexpr std::u16string_view kDriverLegacy = u"SQL Server";

/// Which flavour of connection string a driver reads.
enum class DriverFamily { FreeTds, Microsoft };

struct DriverChoice {
    /// The DRIVER= value: a registered name, or the path of the driver library.
    std::u16string driver;
    DriverFamily family = DriverFamily::Microsoft;
};

/// The driver that serves @p provider among @p installed (registered driver names).
/// @p freeTdsLibrary is FreeTDS's driver library, used when FreeTDS is installed but not registered
/// (empty when it is not on this machine).
/// Fails with rt::Exception naming the missing driver, or saying why the choice cannot work.
DriverChoice chooseDriver(Provider provider, const std::vector<std::u16string>& installed,
                          std::u16string_view freeTdsLibrary);

/// The path of FreeTDS's ODBC driver library when it is present on this machine, else "".
std::u16string freeTdsLibraryPath();

struct ConnectionParams {
    std::u16string server;
    int port = 0;  ///< 0: the driver's default (1433)
    std::u16string database;
    std::u16string user;
    std::u16string password;
    Authentication authentication = Authentication::Server;
};

/// "KEY=value;" pairs for the driver. Values that need it are enclosed in braces in the form the
/// driver family reads; a value that cannot be written safely (a NUL, or for FreeTDS the sequence "};",
/// which that driver always reads as the end of the value) fails with rt::Exception naming the input,
/// never showing its value.
std::u16string buildConnectionString(const DriverChoice& driver, const ConnectionParams& params);

/// One value in the form @p family reads: as it is when plain, else in braces ("}" doubled for the
/// Microsoft drivers; FreeTDS ends a braced value only at "}" followed by ";" or the end).
/// std::nullopt when the value cannot be written safely.
std::optional<std::u16string> quoteValue(std::u16string_view value, DriverFamily family);

} // namespace plova::app::db
