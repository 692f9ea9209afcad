/*
 * Checks reading and writing the update server description. This is a component stream that starts
 * with the TPF0 signature and holds one TcvServer's properties. PublishedStream builds, by hand, a
 * stream with every kind of value the reader must take in or pass over, and the tests compare
 * ReadServerInfo's result field by field. A written stream must read back equal. Any cut or
 * damaged stream must read as an empty TcvServer, with a reason in the error text.
 */
#include "update/ServerInfo.h"

#include "support/Bytes.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

using test::Bytes;
using namespace std::literals;

// Short strings as the component stream stores names and short texts.
Bytes& sstr(Bytes& b, std::string_view s)
{
    // One length byte, then the raw bytes. The cast keeps only the low 8 bits of the size, so
    // callers pass texts shorter than 256 bytes.
    return b.u8(static_cast<std::uint8_t>(s.size())).raw(s);
}

// A stream as the publishing tool writes it: filer flags with a child
// position, an ordered collection item, wide and UTF-8 texts, a 64-bit port,
// properties of every other kind that this program does not know, and a child
// component.
std::string PublishedStream()
{
    Bytes b;
    b.raw("TPF0").u8(0xF2).u8(2).u8(0);  // flags: child position 0
    // Class name first, then the object's name.
    sstr(b, "TcvServer");
    sstr(b, "cvServer1");
    sstr(b, "ServerFiles").u8(14);
    b.u8(2).u8(0).u8(1);  // item 0
    sstr(b, "FileName").u8(6);
    sstr(b, "brimwell");
    sstr(b, "FileSize").u8(4).i32(1234567);
    sstr(b, "TargetDir").u8(7);
    sstr(b, "tdTempDir");
    sstr(b, "Checksum").u8(10).i32(3).raw("abc");
    b.u8(0);
    b.u8(1);  // item without order
    // FileName is given as three two-byte characters and SubDir as UTF-8. Both are expected back
    // as the single-byte texts in the second TServerFile.
    sstr(b, "FileName").u8(18).i32(3).raw("a\0\xe9\0b\0"sv);
    sstr(b, "SubDir").u8(20).i32(5).raw("l\xc3\xa4ng");
    b.u8(0);
    b.u8(0);  // end of collection
    sstr(b, "Protocol").u8(6);
    sstr(b, "http://");
    sstr(b, "FilePath").u8(12).i32(21).raw("updates.example/files");
    // These eight bytes must read back as port 8080.
    sstr(b, "Port").u8(19).raw(std::string("\x90\x1f\0\0\0\0\0\0", 8));
    sstr(b, "Login").u8(9);
    sstr(b, "Password").u8(6);
    // The password is stored scrambled and must read back as the plain text.
    sstr(b, ScrambleServerPassword("secret"));
    // Color through X are properties of several value types that the reader does not know. Each
    // must be passed over without ending the read.
    sstr(b, "Color").u8(7);
    sstr(b, "clBlue");
    sstr(b, "Ratio").u8(5).raw(std::string(10, '\x01'));
    sstr(b, "Options").u8(11);
    sstr(b, "opOne");
    sstr(b, "opTwo");
    b.u8(0);
    sstr(b, "Nested").u8(1).u8(2).u8(7).u8(1).u8(4).i32(0).u8(0).u8(13).u8(0);
    sstr(b, "Stamp").u8(17).f64(39389.5);
    sstr(b, "Other").u8(14).u8(1);
    sstr(b, "X").u8(8).u8(0).u8(0);
    sstr(b, "VersionNumber").u8(6);
    sstr(b, "2.30");
    sstr(b, "VersionDate").u8(6);
    sstr(b, "2008-01-02 03:04:05");
    sstr(b, "UpgradeMethod").u8(7);
    sstr(b, "umUseExternalSetup");
    sstr(b, "ExeFile").u8(6);
    sstr(b, "setup.sh");
    b.u8(0);  // end of properties
    sstr(b, "TLabel");  // a child, passed over
    sstr(b, "Label1");
    sstr(b, "Caption").u8(6);
    sstr(b, "x");
    b.u8(0).u8(0);
    b.u8(0);  // end of children
    return b.data();
}

TEST(ServerInfo, ReadsPublishedStreamAndPassesOverUnknownProperties)
{
    std::string error;
    const TcvServer s = ReadServerInfo(PublishedStream(), &error);
    // A stream with unknown properties and a child component gives no error.
    EXPECT_EQ(error, "");
    ASSERT_EQ(s.ServerFiles.size(), 2u);
    EXPECT_EQ(s.ServerFiles[0], (TServerFile{"brimwell", 1234567, TargetDir::tdTempDir, ""}));
    // The second file sets neither FileSize nor TargetDir, so it reads as 0 and tdApp.
    EXPECT_EQ(s.ServerFiles[1], (TServerFile{"a\xe9" "b", 0, TargetDir::tdApp, "l\xe4ng"}));
    EXPECT_EQ(s.Protocol, "http://");
    EXPECT_EQ(s.FilePath, "updates.example/files");
    EXPECT_EQ(s.Port, 8080);
    EXPECT_TRUE(s.Login);
    EXPECT_EQ(s.Password, "secret");
    EXPECT_EQ(s.VersionNumber, "2.30");
    EXPECT_EQ(s.VersionDate, "2008-01-02 03:04:05");
    EXPECT_EQ(s.UpgradeMethod, UpgradeMethod::umUseExternalSetup);
    EXPECT_EQ(s.ExeFile, "setup.sh");
}

TEST(ServerInfo, WrittenStreamReadsBackAlike)
{
    TcvServer s;
    // A negative size and a non-default folder check that these fields survive the round trip too.
    s.ServerFiles = {{"brimwell", 70000, TargetDir::tdApp, "lib\\x"}, {"b", -1, TargetDir::tdCommonAppData, ""}};
    s.Protocol = "ftp://";
    s.FilePath = std::string(300, 'p');  // longer than a short string
    // A port value beyond the 32-bit range.
    s.Port = 5000000000;
    s.Password = "pw";
    s.VersionNumber = "3.0";
    s.UpgradeMsg = "Faster.";
    s.UpgradeMethod = UpgradeMethod::umRedirectToURL;
    s.ExtractParams = "-q";
    const std::string bytes = WriteServerInfo(s);
    EXPECT_EQ(bytes.substr(0, 4), "TPF0");
    EXPECT_EQ(bytes.find("pw"), std::string::npos) << "the password is stored scrambled";
    std::string error;
    EXPECT_EQ(ReadServerInfo(bytes, &error), s);
    EXPECT_EQ(error, "");
}

TEST(ServerInfo, StreamCutAnywhereReadsAsEmpty)
{
    const std::string full = PublishedStream();
    // Every proper prefix, from empty to one byte short, must give an empty result and a reason;
    // nothing half-read is returned.
    for (std::size_t n = 0; n < full.size(); ++n) {
        std::string error;
        EXPECT_EQ(ReadServerInfo(full.substr(0, n), &error), TcvServer{}) << n;
        EXPECT_NE(error, "") << n;
    }
}

TEST(ServerInfo, DamagedStreamsReadAsEmptyWithReason)
{
    // Each damaged stream starts with a valid signature, class and object name, then breaks in one
    // way.
    auto head = [] {
        Bytes b;
        b.raw("TPF0");
        sstr(b, "TcvServer");
        sstr(b, "x");
        return b;
    };
    Bytes nested = head();
    sstr(nested, "Deep");
    // A thousand bytes of 1 open nested lists far deeper than the reader accepts.
    for (int i = 0; i < 1000; ++i)
        nested.u8(1);
    Bytes longText = head();
    // A stated length larger than the data left must be rejected.
    sstr(longText, "FilePath").u8(12).i32(0x7fffffff).raw("abc");
    Bytes negative = head();
    sstr(negative, "Blob").u8(10).i32(-1);
    Bytes wide = head();
    // The count of wide characters needs far more bytes than the two that follow it.
    sstr(wide, "FilePath").u8(18).i32(0x40000000).raw("ab");
    Bytes badTag = head();
    sstr(badTag, "Blob").u8(99);
    Bytes badTarget = head();
    sstr(badTarget, "ServerFiles").u8(14).u8(1);
    sstr(badTarget, "TargetDir").u8(7);
    sstr(badTarget, "tdRoot");
    badTarget.u8(0).u8(0).u8(0).u8(0);
    Bytes notCollection = head();
    sstr(notCollection, "ServerFiles").u8(6).u8(0).u8(0).u8(0);
    Bytes wrongType = head();
    sstr(wrongType, "Port").u8(6).u8(0).u8(0).u8(0);
    Bytes otherClass;
    otherClass.raw("TPF0");
    sstr(otherClass, "TForm");
    sstr(otherClass, "x").u8(0).u8(0);

    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"no signature", "TPF1\x09TcvServer\x01x\0\0"s, "signature"},
        {"another class", otherClass.data(), "TForm"},
        {"lists nested a thousand deep", nested.data(), "nested too deeply"},
        {"text longer than the data", longText.data(), "ends"},
        {"negative length", negative.data(), "negative length"},
        {"wide text longer than the data", wide.data(), "exceeds"},
        {"unknown value type", badTag.data(), "unknown value type 99"},
        {"unknown target folder", badTarget.data(), "tdRoot"},
        {"files not a collection", notCollection.data(), "not a collection"},
        {"port given as text", wrongType.data(), "expected an integer"},
    };
    // Every case must yield an empty TcvServer and an error containing the expected words.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ReadServerInfo(c.bytes, &error), TcvServer{}) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace brimwell
