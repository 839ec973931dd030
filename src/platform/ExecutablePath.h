#pragma once

#include <filesystem>

namespace plova::platform {

/// The running executable's full path (Linux: the target of /proc/self/exe).
/// @return an empty path when the system cannot tell. Never throws.
std::filesystem::path executablePath();

} // namespace plova::platform
