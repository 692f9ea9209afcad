/*
 * Checks that a downloaded file was signed with the maker's Ed25519 key. The key comes from 64
 * hexadecimal digits fixed at build time, SignatureProblem verifies raw bytes against a detached
 * 64-byte signature through OpenSSL, and FileSignatureProblem reads a file and its ".sig"
 * companion and puts the file's name before any reason. Each check returns nothing on success and
 * a readable reason otherwise.
 */
#include "update/Signature.h"

#include "common/FileIo.h"
#include "common/Numbers.h"

#include <memory>
#include <openssl/evp.h>

namespace brimwell {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

}  // namespace

std::string UpdateKeyFromHex(std::string_view hex)
{
    if (hex.size() != 2 * kKeySize)
        return {};
    std::string key;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        // Each pair of digits makes one byte, high digit first: "a7" gives 10 * 16 + 7 = 167. A
        // wrong length or any non-hexadecimal digit yields an empty key, which SignatureProblem
        // then refuses for its length.
        key += static_cast<char>(hi * 16 + lo);
    }
    return key;
}

std::string BuiltInUpdateKey()
{
#ifdef BRIMWELL_UPDATE_KEY
    return UpdateKeyFromHex(BRIMWELL_UPDATE_KEY);
#else
    return {};
#endif
}

std::optional<std::string> SignatureProblem(std::string_view data, std::string_view signature, std::string_view key)
{
    if (key.size() != kKeySize)
        return "this program was built without the key that update files are signed with";
    if (signature.size() != kSignatureSize)
        return "the signature is " + std::to_string(signature.size()) + " bytes long, not "
               + std::to_string(kSignatureSize);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    key.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, hence the null digest type, and must verify the whole
    // message in one EVP_DigestVerify call rather than through updates.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return "the signature cannot be checked (OpenSSL has no Ed25519)";
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size())
        != 1)
        return "the signature does not match: the file was changed or not signed by the maker";
    return std::nullopt;
}

std::optional<std::string> FileSignatureProblem(const std::filesystem::path& file, std::string_view key)
{
    // For "update.tar" the signature is "update.tar.sig" beside it; an error while checking for it
    // counts as missing.
    const std::filesystem::path sig = file.string() + ".sig";
    std::error_code ec;
    if (!std::filesystem::exists(sig, ec))
        return file.filename().string() + " is not signed (" + sig.filename().string() + " is missing)";
    try {
        const auto problem = SignatureProblem(ReadFileBytes(file), ReadFileBytes(sig), key);
        if (problem)
            return file.filename().string() + ": " + *problem;
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::nullopt;
}

}  // namespace brimwell
