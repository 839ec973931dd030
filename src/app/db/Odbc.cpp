#include "app/db/Odbc.h"

#include <mutex>

#include "runtime/CodePage.h"

namespace plova::app::db {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be UTF-16");

OdbcError::OdbcError(std::u16string_view message, std::vector<Diagnostic> records)
    : rt::Exception(message), m_records(std::move(records)) {}

bool OdbcError::hasState(std::string_view state) const {
    for (const auto& r : m_records)
        if (r.state == state) return true;
    return false;
}

std::u16string fromSqlWide(const SQLWCHAR* text, size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

const SQLWCHAR* toSqlWide(const std::u16string& text) {
    return reinterpret_cast<const SQLWCHAR*>(text.c_str());
}

std::vector<Diagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<Diagnostic> out;
    if (handle == SQL_NULL_HANDLE) return out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLSMALLINT length = 0;
        SQLRETURN ret = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(),
                                       static_cast<SQLSMALLINT>(text.size()), &length);
        if (ret == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.resize(static_cast<size_t>(length) + 1);
            ret = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (ret != SQL_SUCCESS && ret != SQL_SUCCESS_WITH_INFO) break;
        Diagnostic d;
        for (int k = 0; k < 5 && state[k]; ++k) d.state += static_cast<char>(state[k]);
        d.native = native;
        size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), text.size() - 1);
        d.message = fromSqlWide(text.data(), n);
        out.push_back(std::move(d));
    }
    return out;
}

std::u16string messageOf(const std::vector<Diagnostic>& records) {
    bool anyNumbered = false;
    for (const auto& r : records) anyNumbered = anyNumbered || r.native != 0;
    std::u16string text;
    for (const auto& r : records) {
        if (anyNumbered && r.native == 0) continue;
        if (r.message.empty()) continue;
        if (!text.empty()) text += u'\n';
        text += r.message;
    }
    return text;
}

void check(SQLRETURN ret, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what) {
    if (ret == SQL_SUCCESS || ret == SQL_SUCCESS_WITH_INFO || ret == SQL_NO_DATA) return;
    auto records = diagnostics(handleType, handle);
    std::u16string text = messageOf(records);
    if (text.empty()) {
        text = rt::utf8ToUtf16(what);
        text += ret == SQL_INVALID_HANDLE ? u" failed: invalid handle" : u" failed";
    }
    throw OdbcError(text, std::move(records));
}

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type) {
    SQLRETURN ret = SQLAllocHandle(type, parent, &m_handle);
    if (ret != SQL_SUCCESS && ret != SQL_SUCCESS_WITH_INFO) {
        m_handle = SQL_NULL_HANDLE;
        SQLSMALLINT parentType = type == SQL_HANDLE_ENV ? 0 : (type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV
                                                                                      : SQL_HANDLE_DBC);
        auto records = parentType ? diagnostics(parentType, parent) : std::vector<Diagnostic>{};
        std::u16string text = messageOf(records);
        if (text.empty()) text = u"The ODBC driver manager could not allocate a handle";
        throw OdbcError(text, std::move(records));
    }
}

Handle::~Handle() { reset(); }

Handle::Handle(Handle&& other) noexcept : m_type(other.m_type), m_handle(other.m_handle) {
    other.m_handle = SQL_NULL_HANDLE;
}

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        reset();
        m_type = other.m_type;
        m_handle = other.m_handle;
        other.m_handle = SQL_NULL_HANDLE;
    }
    return *this;
}

void Handle::reset() {
    if (m_handle != SQL_NULL_HANDLE) SQLFreeHandle(m_type, m_handle);
    m_handle = SQL_NULL_HANDLE;
}

const Handle& environment() {
    // Created once and kept for the life of the process: freeing it at exit would race with drivers
    // that unload themselves from atexit handlers.
    static Handle* env = [] {
        auto* h = new Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        h->check(SQLSetEnvAttr(h->get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                 "SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION)");
        return h;
    }();
    return *env;
}

std::vector<std::u16string> installedDrivers() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const Handle& env = environment();
    std::vector<std::u16string> names;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[512];
        SQLWCHAR attributes[2048];
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        SQLRETURN ret = SQLDriversW(env.get(), direction, name, 512, &nameLength, attributes, 2048,
                                    &attributesLength);
        if (ret != SQL_SUCCESS && ret != SQL_SUCCESS_WITH_INFO) break;
        names.push_back(fromSqlWide(name, std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)), 511)));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

} // namespace plova::app::db
