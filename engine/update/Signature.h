#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

// The maker's Ed25519 public key (32 bytes) that every downloaded file must be
// signed with; empty when the program was built without one, and then no
// update can be installed.
std::string BuiltInUpdateKey();

// The key from its 64 hexadecimal digits; empty when the text is not one.
std::string UpdateKeyFromHex(std::string_view hex);

// Checks a detached Ed25519 signature over the bytes. Nothing when it
// verifies against the key, else why not.
std::optional<std::string> SignatureProblem(std::string_view data, std::string_view signature, std::string_view key);

// The same for a downloaded file and its signature file (the file's name with
// ".sig" added): the reason names the file.
std::optional<std::string> FileSignatureProblem(const std::filesystem::path& file, std::string_view key);

}  // namespace brimwell
