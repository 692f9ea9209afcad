/*
 * Checks update signature verification in three ways: SignatureProblem on bytes, a signature and a
 * key; FileSignatureProblem on a file checked against its .sig companion; and UpdateKeyFromHex,
 * which turns hex text into key bytes. test::UpdateSigner makes key pairs and signatures, and the
 * results are read as a value that is empty when the signature holds and otherwise carries a
 * message. Failure rows check for a phrase inside that message, not the whole text.
 */
#include "update/Signature.h"

#include "support/TempDir.h"
#include "support/UpdateSigning.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace std::literals;

namespace brimwell {
namespace {

TEST(UpdateSignature, OnlyTheMakersSignatureOverTheSameBytesVerifies)
{
    const test::UpdateSigner maker, stranger;
    // The s suffix keeps the embedded zero byte and the byte after it, 15 bytes in all; a plain
    // literal would end the string after "program bytes", at 13.
    const std::string data = "program bytes\x00\x01"s;
    const std::string good = maker.sign(data);
    std::string changed = data;
    // data[3] is the 'g' of "program", and flipping its low bit makes it 'f', so the data differs
    // from what was signed by exactly one bit.
    changed[3] ^= 1;

    const struct {
        const char* name;
        std::string data, signature, key;
        const char* problem;  // nullptr: verifies
    } cases[] = {
        {"signed by the maker", data, good, maker.publicKey(), nullptr},
        {"empty file signed", "", maker.sign(""), maker.publicKey(), nullptr},
        {"one bit changed", changed, good, maker.publicKey(), "does not match"},
        {"signed by someone else", data, stranger.sign(data), maker.publicKey(), "does not match"},
        {"signature cut short", data, good.substr(0, 63), maker.publicKey(), "63 bytes long"},
        {"empty signature", data, "", maker.publicKey(), "0 bytes long"},
        {"no key built in", data, good, "", "built without the key"},
    };
    for (const auto& c : cases) {
        const auto problem = SignatureProblem(c.data, c.signature, c.key);
        if (c.problem == nullptr) {
            // gtest streams this message only on failure, which is the one case where problem
            // holds a value to dereference.
            EXPECT_FALSE(problem) << c.name << ": " << *problem;
        } else {
            // ASSERT leaves the test body on failure, so problem->find below never runs on an
            // empty result.
            ASSERT_TRUE(problem) << c.name;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
        }
    }
}

TEST(UpdateSignature, FileProblemsNameTheFile)
{
    const test::TempDir dir;
    const test::UpdateSigner maker;
    maker.writeSigned(dir / "brimwell", "new program");
    EXPECT_FALSE(FileSignatureProblem(dir / "brimwell", maker.publicKey()));

    std::ofstream(dir / "unsigned.txt") << "text";
    const auto missing = FileSignatureProblem(dir / "unsigned.txt", maker.publicKey());
    ASSERT_TRUE(missing);
    // The message names the file by its last path component and names the missing companion as
    // that name plus .sig.
    EXPECT_EQ(*missing, "unsigned.txt is not signed (unsigned.txt.sig is missing)");

    // Appending a byte after signing leaves the old .sig in place but stale.
    std::ofstream(dir / "brimwell", std::ios::app) << "!";
    const auto bad = FileSignatureProblem(dir / "brimwell", maker.publicKey());
    ASSERT_TRUE(bad);
    // rfind with start position 0 can only match at offset 0, so this checks that the message
    // begins with the phrase.
    EXPECT_EQ(bad->rfind("brimwell: the signature does not match", 0), 0u) << *bad;
}

TEST(UpdateSignature, KeyFromHex)
{
    // 64 hex digits make 32 bytes, each pair "aa" becoming the byte 0xaa; an odd count or a
    // non-hex digit gives an empty string, not part of a key.
    EXPECT_EQ(UpdateKeyFromHex(std::string(64, 'a')), std::string(32, '\xaa'));
    EXPECT_EQ(UpdateKeyFromHex(std::string(63, 'a')), "");
    EXPECT_EQ(UpdateKeyFromHex(std::string(63, 'a') + "g"), "");
}

}  // namespace
}  // namespace brimwell
