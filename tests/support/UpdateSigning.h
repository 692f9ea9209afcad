/*
 * Makes a fresh Ed25519 key pair for each signer and signs data with it, giving tests a raw
 * 32-byte public key and 64-byte detached signatures. writeSigned writes the data and, beside it,
 * what sign returns. key_ owns the key and frees it with EVP_PKEY_free.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimwell::test {

// A throw-away Ed25519 key pair made for one test, signing update files as
// the maker would: the raw public key for the program, detached signatures.
class UpdateSigner {
public:
    UpdateSigner() : key_(nullptr, EVP_PKEY_free)
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        // Any failure in making the context or the key throws, so a constructed signer always
        // holds a key.
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
            throw std::runtime_error("no Ed25519 key");
        key_.reset(key);
    }

    std::string publicKey() const
    {
        // 32 bytes is the raw Ed25519 public key length; n passes that buffer size in.
        std::string out(32, '\0');
        std::size_t n = out.size();
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(out.data()), &n);
        return out;
    }

    std::string sign(std::string_view data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::string sig(64, '\0');
        std::size_t n = sig.size();
        // Ed25519 takes no digest, so the digest argument is null and the data is signed in one
        // call.
        if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1
            || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &n,
                              reinterpret_cast<const unsigned char*>(data.data()), data.size())
                   != 1)
            throw std::runtime_error("signing failed");
        return sig;
    }

    // Writes the file and, beside it, its signature.
    void writeSigned(const std::filesystem::path& file, std::string_view data) const
    {
        std::ofstream(file, std::ios::binary) << data;
        // The signature goes to the file's name plus ".sig", e.g. "update.bin.sig".
        std::ofstream(file.string() + ".sig", std::ios::binary) << sign(data);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace brimwell::test
