#include "platform/ExecutablePath.h"
#include "platform/HostName.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace plova::platform;

namespace {

TEST(HostName, IsTheCanonicalOrThePlainName)
{
    char plain[256] = {};
    ASSERT_EQ(::gethostname(plain, sizeof plain - 1), 0);

    std::string canonical;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo *found = nullptr;
    if (::getaddrinfo(plain, nullptr, &hints, &found) == 0 && found) {
        if (found->ai_canonname)
            canonical = found->ai_canonname;
        ::freeaddrinfo(found);
    }

    const std::string name = localHostName();
    EXPECT_FALSE(name.empty());
    if (canonical.empty())
        EXPECT_EQ(name, plain);
    else
        EXPECT_EQ(name, canonical);
}

TEST(ExecutablePath, NamesThisProgram)
{
    const auto path = executablePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "test_platform_services");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

} // namespace
