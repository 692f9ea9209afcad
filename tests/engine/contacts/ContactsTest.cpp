/*
 * Tests TvxContacts, which converts the contacts file to and from memory. The file holds a contact
 * count, then each contact as 32 strings plus four caption strings, then a group count, then each
 * group as a member count, a name and the member addresses. LoadBytes and Bytes do the conversion,
 * while Load and Store add file access and report failures as FileError with fixed messages.
 * Damaged input keeps the contacts read before the damage. Ordinal comparison and the group
 * editing calls are covered too.
 */
#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "contacts/Contacts.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

using test::Bytes;

// The given strings fill the first fields and the rest of the 32 are empty. With defaultCaptions,
// the four caption strings follow.
void appendContact(Bytes& b, const std::vector<std::string>& first, bool defaultCaptions = true)
{
    for (std::size_t i = 0; i < 32; ++i)
        b.str(i < first.size() ? first[i] : "");
    if (defaultCaptions)
        b.str("Custom 1").str("Custom 2").str("Custom 3").str("Custom 4");
}

// Two contacts (one with 8-bit text, both with the same Email) and two groups.
Bytes bookFixture()
{
    Bytes b;
    b.i32(2);
    appendContact(b, {"Ms", "Ann", "Smith", "Ann Smith", "annie", "ann@example.org"});
    appendContact(b, {"", "Zo\xeb", "", "Zo\xeb", "", "ann@example.org"});
    b.i32(2);
    b.i32(2).str("Family").str("ann@example.org").str("zoe@example.org");
    b.i32(0).str("Empty");
    return b;
}

TEST(Contacts, EmptyBookIsEightZeroBytes)
{
    TvxContacts book;
    // Two zero counts of four bytes each: no contacts and no groups.
    EXPECT_EQ(book.Bytes(), std::string(8, '\0'));
    book.LoadBytes(std::string(8, '\0'));
    EXPECT_TRUE(book.Contacts.empty());
    EXPECT_TRUE(book.Groups.empty());
}

TEST(Contacts, DefaultContactIs220Bytes)
{
    TvxContacts book;
    book.Contact.Clear();
    book.Contacts.push_back(book.Contact);
    // Each string is a 4-byte length, its bytes and a zero byte. That gives 4 for the count, 32
    // empty strings of 5 bytes, four 8-character captions of 13 bytes and 4 for the group count:
    // 4+160+52+4=220.
    EXPECT_EQ(book.Bytes().size(), 220u);
    Bytes b;
    b.i32(1);
    appendContact(b, {});
    b.i32(0);
    EXPECT_EQ(book.Bytes(), b.data());
}

TEST(Contacts, ReadsAFileBuiltByteByByteAndWritesItBack)
{
    const Bytes fixture = bookFixture();
    TvxContacts book;
    book.LoadBytes(fixture.data());
    ASSERT_EQ(book.Contacts.size(), 2u);
    EXPECT_EQ(book.Contacts[0].Title, "Ms");
    EXPECT_EQ(book.Contacts[0].DisplayName, "Ann Smith");
    EXPECT_EQ(book.Contacts[0].Email, "ann@example.org");
    EXPECT_EQ(book.Contacts[0].Custom4Caption, "Custom 4");
    EXPECT_EQ(book.Contacts[1].FirstName, "Zo\xeb");
    EXPECT_EQ(book.Contacts[1].Email, book.Contacts[0].Email) << "the model has no key";
    ASSERT_EQ(book.Groups.size(), 2u);
    EXPECT_EQ(book.Groups[0].Name, "Family");
    EXPECT_EQ(book.Groups[0].Members, (std::vector<std::string>{"ann@example.org", "zoe@example.org"}));
    EXPECT_EQ(book.Groups[1].Name, "Empty");
    EXPECT_EQ(book.Bytes(), fixture.data());

    // After a contact is added the groups are written back byte for byte.
    book.Contact.Clear();
    book.Contact.Email = "new@example.org";
    book.Contacts.push_back(book.Contact);
    const std::string written = book.Bytes();
    // The group section's length: group count 4, member count 4, the first name 11, two addresses
    // of 20 each, the empty group's count 4 and its name 10.
    const std::string groups = fixture.data().substr(fixture.size() - (4 + 4 + 11 + 20 + 20 + 4 + 10));
    EXPECT_EQ(written.substr(written.size() - groups.size()), groups);
}

TEST(Contacts, FileEndingAfterTheContactsHasNoGroups)
{
    const Bytes fixture = bookFixture();
    Bytes contactsOnly;
    contactsOnly.i32(2);
    appendContact(contactsOnly, {"Ms", "Ann", "Smith", "Ann Smith", "annie", "ann@example.org"});
    appendContact(contactsOnly, {"", "Zo\xeb", "", "Zo\xeb", "", "ann@example.org"});
    TvxContacts book;
    book.LoadBytes(contactsOnly.data());
    EXPECT_EQ(book.Contacts.size(), 2u);
    EXPECT_TRUE(book.Groups.empty());

    // Every prefix of the fixture either loads or throws DamagedData, and either way no more than
    // the two contacts are kept.
    for (std::size_t cut = 0; cut <= fixture.size(); ++cut) {
        TvxContacts partial;
        try {
            partial.LoadBytes(fixture.data().substr(0, cut));
        } catch (const DamagedData&) {
        }
        EXPECT_LE(partial.Contacts.size(), 2u);
    }
}

TEST(Contacts, EmbeddedZeroEndsAText)
{
    Bytes b;
    b.i32(1);
    // The Title string is written raw: length 5, bytes with a zero inside, then the closing zero.
    // The reader keeps only the text before the first zero.
    b.i32(5).raw(std::string("ab\0cd", 5)).u8(0);  // Title
    for (int i = 1; i < 32; ++i)
        b.str("");
    b.str("c1").str("c2").str("c3").str("c4").i32(0);
    TvxContacts book;
    book.LoadBytes(b.data());
    ASSERT_EQ(book.Contacts.size(), 1u);
    EXPECT_EQ(book.Contacts[0].Title, "ab");
    EXPECT_EQ(book.Contacts[0].Custom1Caption, "c1");
}

TEST(Contacts, DamagedFileKeepsTheContactsReadSoFar)
{
    test::TempDir dir;
    Bytes b;
    b.i32(2);
    appendContact(b, {"", "Ann"});
    // The second contact's first string claims about two billion bytes while only three are
    // present, so reading fails after the first contact is complete.
    b.i32(0x7FFFFFF0).raw("xyz");
    test::WriteFile(dir / "contacts.dat", b.data());
    TvxContacts book;
    try {
        book.Load(dir / "contacts.dat");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Error reading contact information.");
    }
    ASSERT_EQ(book.Contacts.size(), 1u);
    EXPECT_EQ(book.Contacts[0].FirstName, "Ann");

    TvxContacts stored;
    stored.Contacts.push_back(TvxContact{});
    try {
        // Storing into a folder that does not exist must throw FileError with the save message.
        stored.Store(dir / "missing-folder" / "contacts.dat");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Error saving contact information.");
    }
    stored.Store(dir / "contacts.dat");
    TvxContacts back;
    back.Load(dir / "contacts.dat");
    EXPECT_EQ(back.Contacts, stored.Contacts);
}

TEST(Contacts, OrdinalComparisonAndGroupOperations)
{
    TvxContact zed, ann;
    zed.DisplayName = "Zed";
    ann.DisplayName = "ann";
    // Names compare byte by byte, so upper case sorts before lower case.
    EXPECT_TRUE(TvxContacts::CompareContacts(zed, ann)) << "upper-case Z sorts before lower-case a";
    EXPECT_TRUE(OrdinalLess("z", "\xe9")) << "bytes compare unsigned";
    EXPECT_TRUE(OrdinalLess("ab", "abc")) << "a prefix sorts first";

    TvxContactGroup g;
    g.New("Friends");
    // Member holds the name added last. RemoveDuplicates both drops the repeat and sorts the
    // members ordinally.
    for (const char* m : {"b", "a", "b", "C"})
        g.Add(m);
    EXPECT_EQ(g.Member, "C");
    g.RemoveDuplicates();
    EXPECT_EQ(g.Members, (std::vector<std::string>{"C", "a", "b"}));

    TvxContacts book;
    book.Group = g;
    book.AddGroup();
    // An index out of range leaves the groups unchanged here, while GetGroup throws for one.
    book.DeleteGroup(5);
    EXPECT_EQ(book.Groups.size(), 1u);
    EXPECT_THROW(book.GetGroup(1), std::out_of_range);
    book.GetGroup(0);
    EXPECT_EQ(book.Group.Name, "Friends");
    book.DeleteGroup(0);
    EXPECT_TRUE(book.Groups.empty());
}

}  // namespace
}  // namespace brimwell
