#pragma once
// Exceptions of the runtime layer. A message shown to the user travels as the exception's text,
// exactly as the user sees it.

#include <stdexcept>
#include <string>
#include <string_view>

namespace plova::rt {

/// Base of every error whose message is meant for the user. what() is UTF-8.
class Exception : public std::runtime_error {
public:
    /// @param utf8Message the message in UTF-8.
    explicit Exception(const std::string& utf8Message);
    explicit Exception(const char* utf8Message);
    /// @param message the message in UTF-16; stored as UTF-8.
    explicit Exception(std::u16string_view message);

    /// The message as UTF-16.
    std::u16string message() const;
};

/// A text could not be converted into a number or a date (or a value into another kind).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

/// The silent cancellation: an error that the default error display shows nothing for.
class EAbort : public Exception {
public:
    EAbort();
    using Exception::Exception;
};

/// Raises EAbort.
[[noreturn]] void Abort();

/// Replaces the first "%s" of @p pattern by @p arg (the form of the runtime's messages such as
/// "'%s' is not a valid date").
std::u16string formatMessage(std::u16string_view pattern, std::u16string_view arg);

} // namespace plova::rt
