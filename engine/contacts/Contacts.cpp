/*
 * Keeps the address book's contacts and groups in memory and reads and writes them in one binary
 * layout. The layout is a contact count followed by each contact's 36 texts in Fields() order,
 * then a group count with each group as a member count, a name and its members. Fields() is the
 * one list of member pointers that Clear, the reader and the writer all walk, so its order is the
 * file's order. LoadBytes reads into the working Contact and Group records and copies each into
 * its list, and Load and Store pass LoadBytes and the same writer to the data file helpers.
 */
#include "contacts/Contacts.h"

#include "common/BinaryStream.h"
#include "common/DataFile.h"
#include "common/FileError.h"
#include "common/Text.h"

#include <algorithm>
#include <stdexcept>

namespace brimwell {

void TvxContact::Clear()
{
    for (auto field : Fields())
        (this->*field).clear();
    // The captions are set after the loop because they are among Fields() and have just been
    // emptied.
    Custom1Caption = "Custom 1";
    Custom2Caption = "Custom 2";
    Custom3Caption = "Custom 3";
    Custom4Caption = "Custom 4";
}

const std::array<std::string TvxContact::*, TvxContact::kFieldCount>& TvxContact::Fields()
{
    using C = TvxContact;
    // This order is the file layout: reordering or adding a field changes what Load and Store read
    // and write, and kFieldCount must match.
    static const std::array<std::string C::*, kFieldCount> fields = {
        &C::Title,        &C::FirstName,    &C::LastName,       &C::DisplayName,
        &C::Nickname,     &C::Email,        &C::OtherEmail,     &C::Website,
        &C::WorkPhone,    &C::HomePhone,    &C::Fax,            &C::Mobile,
        &C::HomeAddress1, &C::HomeAddress2, &C::HomeCity,       &C::HomeState,
        &C::HomeZip,      &C::HomeCountry,  &C::WorkTitle,      &C::Company,
        &C::Department,   &C::WorkAddress1, &C::WorkAddress2,   &C::WorkCity,
        &C::WorkState,    &C::WorkZip,      &C::WorkCountry,    &C::Custom1,
        &C::Custom2,      &C::Custom3,      &C::Custom4,        &C::Notes,
        &C::Custom1Caption, &C::Custom2Caption, &C::Custom3Caption, &C::Custom4Caption,
    };
    return fields;
}

bool OrdinalLess(std::string_view a, std::string_view b)
{
    // std::string_view compares through char_traits<char>, which compares as
    // unsigned char: byte order, prefix first.
    return a < b;
}

void TvxContactGroup::Clear()
{
    Name.clear();
    Member.clear();
    Members.clear();
}

void TvxContactGroup::New(std::string_view name)
{
    Clear();
    Name = name;
}

void TvxContactGroup::Add(std::string_view text)
{
    Member = text;
    Members.push_back(Member);
}

// Appends as given: Member is not updated and duplicates are kept.
void TvxContactGroup::AddStrings(const std::vector<std::string>& list)
{
    Members.insert(Members.end(), list.begin(), list.end());
}

void TvxContactGroup::Sort()
{
    std::sort(Members.begin(), Members.end(),
              [](const std::string& a, const std::string& b) { return OrdinalLess(a, b); });
}

void TvxContactGroup::RemoveDuplicates()
{
    // Sorting brings equal texts together so that std::unique drops every repeat. The members are
    // left in byte order; for example, {"b","a","b"} becomes {"a","b"}.
    Sort();
    Members.erase(std::unique(Members.begin(), Members.end()), Members.end());
}

namespace {

// A stored text ends at its first 0 byte, as the old reader took it.
bool readText(BinaryReader& in, std::string& text)
{
    if (!in.readString(text))
        return false;
    // The whole stored string is read before being cut, so the reader has still moved past the
    // bytes after the 0.
    if (auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return true;
}

bool readContact(BinaryReader& in, TvxContact& c)
{
    // On failure c holds a mix of new and old fields. LoadBytes stops without adding it, but
    // Contact keeps that mix.
    for (auto field : TvxContact::Fields())
        if (!readText(in, c.*field))
            return false;
    return true;
}

bool readGroup(BinaryReader& in, TvxContactGroup& g)
{
    g.Clear();
    const std::int32_t members = in.readCount();
    // A zero member count with the reader at its end ends the group list. A group with no members
    // and more data after it is still read.
    if (in.atEnd() && members == 0)
        return false;
    if (!readText(in, g.Name))
        return false;
    for (std::int32_t i = 0; i < members; ++i) {
        std::string member;
        if (!readText(in, member))
            return false;
        g.Add(member);
    }
    return true;
}

}  // namespace

void TvxContacts::LoadBytes(std::string_view data)
{
    Contact.Clear();
    Contacts.clear();
    BinaryReader in(data);
    const std::int32_t contacts = in.readCount();
    // A negative count reads no contacts.
    for (std::int32_t i = 0; i < contacts; ++i) {
        if (!readContact(in, Contact))
            break;  // a record cut short by the end of the file is not added
        Contacts.push_back(Contact);
    }
    // Groups are read from wherever the contact loop stopped, even if it stopped early.
    Group.Clear();
    Groups.clear();
    const std::int32_t groups = in.readCount();
    for (std::int32_t i = 0; i < groups; ++i) {
        if (!readGroup(in, Group))
            break;
        // AddGroup copies the working Group, so the next readGroup can clear and reuse it.
        AddGroup();
    }
}

namespace {

void writeContacts(BinaryWriter& out, const TvxContacts& contacts)
{
    // Written in the order readContact and readGroup read, counts first.
    out.writeInt32(static_cast<std::int32_t>(contacts.Contacts.size()));
    for (const auto& c : contacts.Contacts)
        for (auto field : TvxContact::Fields())
            out.writeString(c.*field);
    out.writeInt32(static_cast<std::int32_t>(contacts.Groups.size()));
    for (const auto& g : contacts.Groups) {
        out.writeInt32(static_cast<std::int32_t>(g.Members.size()));  // the count before the name
        out.writeString(g.Name);
        for (const auto& m : g.Members)
            out.writeString(m);
    }
}

}  // namespace

std::string TvxContacts::Bytes() const
{
    BinaryWriter out;
    writeContacts(out, *this);
    return out.take();
}

void TvxContacts::Load(const std::filesystem::path& path)
{
    // LoadBytes clears both lists itself, so a load replaces the book rather than adding to it.
    ReadDataFile(path, kReadContactsError, [&](std::string_view data) { LoadBytes(data); });
}

void TvxContacts::Store(const std::filesystem::path& path) const
{
    WriteDataFile(path, kSaveContactsError, [&](BinaryWriter& out) { writeContacts(out, *this); });
}

void TvxContacts::GetGroup(int index)
{
    // A negative index converts to a huge size_t, so at() throws for it too. Edits are made on
    // Group and written back with UpdateGroup.
    Group = Groups.at(static_cast<std::size_t>(index));
}

void TvxContacts::UpdateGroup(int index)
{
    Groups.at(static_cast<std::size_t>(index)) = Group;
}

void TvxContacts::DeleteGroup(int index)
{
    // Unlike GetGroup and UpdateGroup, this checks the bounds itself and does nothing outside
    // them.
    if (index >= 0 && static_cast<std::size_t>(index) < Groups.size())
        Groups.erase(Groups.begin() + index);
}

bool TvxContacts::CompareContacts(const TvxContact& a, const TvxContact& b)
{
    // Byte order puts upper case first, so "Zed" sorts before "adam". std::sort is not stable, so
    // contacts with equal display names may change places.
    return OrdinalLess(a.DisplayName, b.DisplayName);
}

bool TvxContacts::CompareGroup(const TvxContactGroup& a, const TvxContactGroup& b)
{
    return OrdinalLess(a.Name, b.Name);
}

void TvxContacts::SortContacts()
{
    std::sort(Contacts.begin(), Contacts.end(), CompareContacts);
}

void TvxContacts::SortGroup()
{
    std::sort(Groups.begin(), Groups.end(), CompareGroup);
}

std::string ContactDisplayName(std::string_view firstName, std::string_view lastName)
{
    // Both parts are trimmed and joined by one space, so ("", "Smith") gives " Smith".
    return Trim(firstName) + " " + Trim(lastName);
}

const char* ContactProblem(const TvxContact& contact)
{
    // The display name is checked first, so a contact missing both gets kDisplayNameBlank.
    if (Trim(contact.DisplayName).empty())
        return kDisplayNameBlank;
    if (Trim(contact.Email).empty())
        return kEmailBlank;
    return nullptr;
}

std::size_t FindContact(const TvxContacts& book, std::string_view email)
{
    // Exact byte comparison: "A@x" and "a@x" are different addresses, and surrounding blanks
    // count.
    const auto it = std::find_if(book.Contacts.begin(), book.Contacts.end(),
                                 [&](const TvxContact& c) { return c.Email == email; });
    return static_cast<std::size_t>(it - book.Contacts.begin());
}

void PutContact(TvxContacts& book, const TvxContact& contact, std::optional<std::size_t> replacing)
{
    // The old entry is erased before the append, so contacts after `replacing` move down one
    // place. An index at or past the end removes nothing, but the contact is still appended.
    if (replacing && *replacing < book.Contacts.size())
        book.Contacts.erase(book.Contacts.begin() + static_cast<std::ptrdiff_t>(*replacing));
    book.Contacts.push_back(contact);
}

}  // namespace brimwell
