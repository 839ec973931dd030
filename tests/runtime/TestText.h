#pragma once
// Test helper: UTF-16 text from a UTF-8 literal.

#include <string>

#include "runtime/CodePage.h"

inline std::u16string u16(const char* utf8)
{
    return plova::rt::utf8ToUtf16(utf8);
}
