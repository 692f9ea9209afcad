// Setting TLS up is checked step by step: a step that fails ends the
// connection with the reason, and the connection never goes on unverified.
#include "Servers.h"
#include "mail/Pop3.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(TlsSetUp, UnreadableCertificateFileFailsTheConnection)
{
    test::TempDir dir;
    test::Dovecot server(dir.path(), {{"ann", "s3cret", {}}});
    int questions = 0;
    auto client = [&](const std::string& caFile) {
        TclPop3 c;
        c.Server = "localhost";
        c.Port = server.tlsPort();
        c.UseTLS = ctImplicit;
        c.UserName = "ann";
        c.Password = "s3cret";
        c.CAFile = caFile;
        c.TimeOut = 5000;
        c.OnVerifyServer = [&](const ServerCertificate&, bool&) { ++questions; };
        return c;
    };
    TclPop3 good = client(server.certificates().caCert.string());
    good.Open();
    EXPECT_TRUE(good.Active()) << "the same server with the right file";
    good.Close();

    TclPop3 bad = client((dir / "no-such-ca.pem").string());
    try {
        bad.Open();
        FAIL() << "connected without the certificates it was told to trust";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("the certificates in the CA file"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(bad.Active());
    EXPECT_EQ(questions, 1) << "only the good connection got as far as the certificate";
}

}  // namespace
}  // namespace brimwell
