#pragma once
// A thin RAII layer over the ODBC API: one owner per handle, every failing call turned into an
// OdbcError that carries the driver's own message text.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

#include "runtime/Exceptions.h"

namespace plova::app::db {

/// One diagnostic record of a handle (SQLGetDiagRec).
struct Diagnostic {
    std::string state;       ///< five-character SQLSTATE, e.g. "28000"
    SQLINTEGER native = 0;   ///< the server's or driver's error number (18456 for a refused login)
    std::u16string message;  ///< as the driver gives it: "[FreeTDS][SQL Server]Login failed for user 'sa'."
};

/// An ODBC call failed. The message is what the user sees; the records stay for callers that need the
/// SQLSTATE (timeouts, for instance).
class OdbcError : public rt::Exception {
public:
    OdbcError(std::u16string_view message, std::vector<Diagnostic> records);
    const std::vector<Diagnostic>& records() const { return m_records; }
    /// True when any record has this SQLSTATE.
    bool hasState(std::string_view state) const;

private:
    std::vector<Diagnostic> m_records;
};

/// All diagnostic records of a handle, in the driver's order.
std::vector<Diagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

/// The text shown for a list of records: the messages that carry an error number of the server or the
/// driver (the generic "Unable to connect" wrappers carry none), one per line; all of them when none do.
std::u16string messageOf(const std::vector<Diagnostic>& records);

/// Fails with OdbcError when @p ret is neither SQL_SUCCESS nor SQL_SUCCESS_WITH_INFO (nor SQL_NO_DATA).
/// @p what names the call for the case that the driver left no diagnostic record.
void check(SQLRETURN ret, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what);

/// Owner of one ODBC handle; frees it on destruction.
class Handle {
public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE parent);
    ~Handle();
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }
    void reset();
    /// check() against this handle.
    void check(SQLRETURN ret, std::string_view what) const { db::check(ret, m_type, m_handle, what); }

private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

/// The process-wide ODBC environment (ODBC 3 behaviour), created on first use.
const Handle& environment();

/// Names of the ODBC drivers the driver manager knows (SQLDrivers).
std::vector<std::u16string> installedDrivers();

/// UTF-16 text as SQLWCHAR (16 bits on every platform this builds on) and back.
std::u16string fromSqlWide(const SQLWCHAR* text, size_t length);
const SQLWCHAR* toSqlWide(const std::u16string& text);

} // namespace plova::app::db
