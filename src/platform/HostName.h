#pragma once

#include <string>

namespace plova::platform {

/// This machine's host name as the name service resolves it.
///
/// Takes the local name (gethostname) and asks the resolver for its canonical name
/// (getaddrinfo with AI_CANONNAME), which may be a fully qualified name.
/// @return the canonical name; the plain local name when it cannot be resolved;
///         an empty text only when the system gives no local name at all.
/// @note Never throws.
std::string localHostName();

} // namespace plova::platform
