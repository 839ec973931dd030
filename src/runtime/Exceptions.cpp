#include "runtime/Exceptions.h"

#include "runtime/CodePage.h"

namespace plova::rt {

Exception::Exception(const std::string& utf8Message) : std::runtime_error(utf8Message) {}

Exception::Exception(const char* utf8Message) : std::runtime_error(utf8Message) {}

Exception::Exception(std::u16string_view message) : std::runtime_error(utf16ToUtf8(message)) {}

std::u16string Exception::message() const
{
    return utf8ToUtf16(what());
}

// The text of the platform's silent cancellation; it is never shown.
EAbort::EAbort() : Exception("Operation aborted") {}

void Abort()
{
    throw EAbort();
}

std::u16string formatMessage(std::u16string_view pattern, std::u16string_view arg)
{
    std::u16string result(pattern);
    const auto pos = result.find(u"%s");
    if (pos != std::u16string::npos)
        result.replace(pos, 2, arg);
    return result;
}

} // namespace plova::rt
