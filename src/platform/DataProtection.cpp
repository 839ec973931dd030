#include "platform/DataProtection.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace plova::platform {

namespace {

constexpr const char *kKeyFileName = "protect.key";
constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;

using Key = std::array<unsigned char, kKeySize>;

std::mutex g_dirMutex;
std::filesystem::path g_dirOverride;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

std::string errnoText(int err)
{
    return std::strerror(err);
}

void initSodium()
{
    static const int result = sodium_init();
    if (result < 0)
        throw DataProtectionError("The cryptography library could not be initialised");
}

std::string envOrEmpty(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Reads the key file; false when it is missing, unreadable or not a key.
bool readKey(const std::filesystem::path &file, Key &key, int &err)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeySize);
    if (ok) {
        std::size_t got = 0;
        while (got < kKeySize) {
            const ssize_t n = ::read(fd, key.data() + got, kKeySize - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ok = got == kKeySize;
    }
    err = ok ? 0 : EINVAL;
    ::close(fd);
    return ok;
}

// Creates every missing folder of @p dir, the new ones readable by the owner only.
void makeFolders(const std::filesystem::path &dir)
{
    std::filesystem::path walk;
    for (const auto &part : dir) {
        walk /= part;
        if (::mkdir(walk.c_str(), 0700) != 0 && errno != EEXIST)
            throw DataProtectionError("Cannot create the folder " + walk.string() + ": " + errnoText(errno));
    }
}

// Writes a new random key under a temporary name and links it into place, so that a key file is
// never seen half written and two processes creating it at once agree on one key.
void createKey(const std::filesystem::path &dir, const std::filesystem::path &file, Key &key)
{
    makeFolders(dir);
    std::string tmpl = (dir / (std::string(kKeyFileName) + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data()); // mode 0600
    if (fd < 0)
        throw DataProtectionError("Cannot create the key file in " + dir.string() + ": " + errnoText(errno));
    Key fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    std::size_t put = 0;
    bool ok = ::fchmod(fd, 0600) == 0;
    while (ok && put < fresh.size()) {
        const ssize_t n = ::write(fd, fresh.data() + put, fresh.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            put += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    const int writeErr = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmpl.c_str());
        sodium_memzero(fresh.data(), fresh.size());
        throw DataProtectionError("Cannot write the key file " + file.string() + ": " + errnoText(writeErr));
    }
    const bool linked = ::link(tmpl.c_str(), file.c_str()) == 0;
    const int linkErr = errno;
    ::unlink(tmpl.c_str());
    if (linked) {
        key = fresh;
        sodium_memzero(fresh.data(), fresh.size());
        return;
    }
    sodium_memzero(fresh.data(), fresh.size());
    int err = 0;
    if (linkErr == EEXIST && readKey(file, key, err))
        return; // another process created it first
    throw DataProtectionError("Cannot create the key file " + file.string() + ": " +
                              errnoText(linkErr == EEXIST ? err : linkErr));
}

std::string toBase64(const std::vector<unsigned char> &bytes)
{
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string &text)
{
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char *end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

} // namespace

std::filesystem::path keyDirectory()
{
    {
        std::lock_guard lock(g_dirMutex);
        if (!g_dirOverride.empty())
            return g_dirOverride;
    }
    if (auto dir = envOrEmpty("PLOVA_KEY_DIR"); !dir.empty())
        return dir;
    std::filesystem::path config;
    if (auto xdg = envOrEmpty("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/')
        config = xdg;
    else
        config = std::filesystem::path(envOrEmpty("HOME")) / ".config";
    return config / "Velqar" / "Dorvex";
}

void setKeyDirectory(std::filesystem::path dir)
{
    std::lock_guard lock(g_dirMutex);
    g_dirOverride = std::move(dir);
}

bool isProtected(const std::string &stored)
{
    return stored.rfind(kProtectedPrefix, 0) == 0;
}

std::string protect(const std::string &plain)
{
    initSodium();
    const auto dir = keyDirectory();
    const auto file = dir / kKeyFileName;
    KeyHolder holder;
    int err = 0;
    if (!readKey(file, holder.key, err)) {
        if (err != ENOENT)
            throw DataProtectionError("Cannot read the key file " + file.string() + ": " + errnoText(err));
        createKey(dir, file, holder.key);
    }

    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.data()), plain.size(), box.data(),
                          holder.key.data());
    return std::string(kProtectedPrefix) + toBase64(box);
}

std::optional<std::string> unprotect(const std::string &stored)
{
    if (!isProtected(stored))
        return stored;
    try {
        initSodium();
    } catch (const DataProtectionError &) {
        return std::nullopt;
    }
    const auto box = fromBase64(stored.substr(std::strlen(kProtectedPrefix)));
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    KeyHolder holder;
    int err = 0;
    if (!readKey(keyDirectory() / kKeyFileName, holder.key, err))
        return std::nullopt;
    std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   box->data() + crypto_secretbox_NONCEBYTES,
                                   box->size() - crypto_secretbox_NONCEBYTES, box->data(), holder.key.data()) != 0)
        return std::nullopt;
    return plain;
}

} // namespace plova::platform
