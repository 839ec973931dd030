#include "platform/HostName.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace plova::platform {

std::string localHostName()
{
    // HOST_NAME_MAX is 64 on Linux; leave room for longer names elsewhere.
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0)
        return {};
    const std::string plain(buffer.data());
    if (plain.empty())
        return plain;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *found = nullptr;
    if (::getaddrinfo(plain.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return plain;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(found, &::freeaddrinfo);
    if (found->ai_canonname == nullptr || found->ai_canonname[0] == '\0')
        return plain;
    return found->ai_canonname;
}

} // namespace plova::platform
