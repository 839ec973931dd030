#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace plova::platform {

/// Per-user protection of small secrets (the saved database password).
///
/// Linux: libsodium crypto_secretbox (XSalsa20-Poly1305) under a per-user random key kept in the file
/// "protect.key" (32 bytes, mode 0600, created on first use) in the key folder:
///   $PLOVA_KEY_DIR when set and not empty, else $XDG_CONFIG_HOME/Velqar/Dorvex, else ~/.config/Velqar/Dorvex
///   (setKeyDirectory() overrides all of them).
/// Only the same user with the same key file can read a value back.
///
/// Protected text: the prefix "enc1:" followed by standard base64 (with padding) of nonce + ciphertext.
/// Texts without the prefix are plain values written by earlier versions.

/// The prefix that marks a protected value.
inline constexpr const char *kProtectedPrefix = "enc1:";

/// Raised when a value cannot be protected (the key file cannot be created or read).
class DataProtectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// True when @p stored carries the protected form's prefix.
bool isProtected(const std::string &stored);

/// Protects @p plain for the current user; the result starts with kProtectedPrefix.
/// Creates the key folder (mode 0700) and key file (mode 0600) when missing.
/// @throws DataProtectionError when the key cannot be created or read; nothing is written then.
std::string protect(const std::string &plain);

/// Reads back a value written by protect().
/// @return the plain text; @p stored itself when it does not carry the prefix (a plain value);
///         std::nullopt when it carries the prefix but cannot be decrypted (other user or machine, missing
///         key, damaged or altered text). Never throws for any input.
/// @note Never creates the key file.
std::optional<std::string> unprotect(const std::string &stored);

/// The folder holding the key file, as chosen by the rules above.
std::filesystem::path keyDirectory();

/// Overrides the key folder for this process (an empty path restores the default rules).
void setKeyDirectory(std::filesystem::path dir);

} // namespace plova::platform
