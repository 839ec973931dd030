#include "platform/ExecutablePath.h"

#include <system_error>

namespace plova::platform {

std::filesystem::path executablePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return path;
}

} // namespace plova::platform
