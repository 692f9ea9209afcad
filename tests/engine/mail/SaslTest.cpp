// The SASL responses that carry an OAuth 2.0 token, against the examples of
// the documents that define them, and the choice among what a server offers.
#include "mail/Digest.h"
#include "mail/Sasl.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Checks the byte layout of the two SASL token responses (XOAUTH2 and OAUTHBEARER) against fixed
// expected strings and their one-line Base64 form, how an OAUTHBEARER user name is escaped, which
// mechanism ChooseOAuthMechanism picks from a server's list, and how a refusal challenge is turned
// into a message and answered.
TEST(Sasl, Xoauth2ResponseIsGooglesExample)
{
    const std::string r = Xoauth2Response("someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg");
    // The expected XOAUTH2 text has the user field and the Bearer token field, each ended by a
    // \x01 byte, and one more \x01 closes the whole response.
    EXPECT_EQ(r, "user=someuser@example.com\x01" "auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\x01\x01");
    EXPECT_EQ(Base64Line(r), "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNr"
                             "QmhkSFJoZG1semRHRXVZMjl0Q2cBAQ==");
}

TEST(Sasl, OAuthBearerResponseIsRfc7628sExample)
{
    // Unlike XOAUTH2, this response is built from the host and port as well as the user and token,
    // so a change to the host or port field alters the expected Base64.
    const std::string r =
        OAuthBearerResponse("user@example.com", "server.example.com", 143, "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==");
    EXPECT_EQ(Base64Line(r), "bixhPXVzZXJAZXhhbXBsZS5jb20sAWhvc3Q9c2VydmVyLmV4YW1wbGUuY29tAXBvcnQ9MTQzAWF1dGg9QmVh"
                             "cmVyIHZGOWRmdDRxbVRjMk52YjNSbGNrQmhiSFJoZG1semRHRXVZMjl0Q2c9PQEB");
}

TEST(Sasl, OAuthBearerEscapesTheUsersCommaAndEquals)
{
    // The first 15 characters are the header: "n,a=" (4), the user with ',' written as =2C and '='
    // as =3D (9, giving 13), the closing ',' (14) and the \x01 that starts the fields (15).
    EXPECT_EQ(OAuthBearerResponse("a,b=c", "h", 1, "t").substr(0, 15), "n,a=a=2Cb=3Dc,\x01");
}

TEST(Sasl, TheStandardMechanismIsPreferredAndNeitherMeansNone)
{
    struct Row {
        const char* name;
        std::vector<std::string> offered;
        std::string chosen;
    };
    // Rows show OAUTHBEARER winning when both mechanisms are offered, names matched without regard
    // to case but only in full, and an empty string when no OAuth mechanism is offered, including
    // an empty list.
    for (const Row& row : {
             Row{"both", {"PLAIN", "XOAUTH2", "OAUTHBEARER"}, kOAuthBearer},
             Row{"XOAUTH2 only (Microsoft)", {"LOGIN", "XOAUTH2"}, kXoauth2},
             Row{"any case", {"oauthbearer"}, kOAuthBearer},
             Row{"a longer name is another mechanism", {"XOAUTH2X", "XOAUTH"}, ""},
             Row{"passwords only", {"PLAIN", "LOGIN", "CRAM-MD5"}, ""},
             Row{"nothing announced", {}, ""},
         })
        EXPECT_EQ(ChooseOAuthMechanism(row.offered), row.chosen) << row.name;
}

TEST(Sasl, ARefusalsChallengeIsReadForItsStatus)
{
    // A JSON challenge yields its status, followed by the scope when one is present; text that is
    // not JSON comes back unchanged.
    EXPECT_EQ(OAuthChallengeText(R"({"status":"invalid_token","scope":"mail"})"),
              "the server refused the access token (invalid_token, scope mail)");
    EXPECT_EQ(OAuthChallengeText(R"({"status":"401","schemes":"Bearer"})"),
              "the server refused the access token (401)");
    EXPECT_EQ(OAuthChallengeText("not json"), "not json");
    // After an error challenge, an OAUTHBEARER client answers with a single \x01 byte, while
    // XOAUTH2 answers with an empty response.
    EXPECT_EQ(OAuthErrorAnswer(kOAuthBearer), "\x01");
    EXPECT_EQ(OAuthErrorAnswer(kXoauth2), "");
}

}  // namespace
}  // namespace brimwell
