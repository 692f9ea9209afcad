#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

inline constexpr const char* kContactsFileName = "contacts.dat";
inline constexpr const char* kReadContactsError = "Error reading contact information.";
inline constexpr const char* kSaveContactsError = "Error saving contact information.";

// One contact: 36 texts in their stored order. Email is the contact's
// identity and DisplayName its name, by the dialogs' convention only.
struct TvxContact {
    std::string Title, FirstName, LastName, DisplayName, Nickname;
    std::string Email, OtherEmail, Website;
    std::string WorkPhone, HomePhone, Fax, Mobile;
    std::string HomeAddress1, HomeAddress2, HomeCity, HomeState, HomeZip, HomeCountry;
    std::string WorkTitle, Company, Department;
    std::string WorkAddress1, WorkAddress2, WorkCity, WorkState, WorkZip, WorkCountry;
    std::string Custom1, Custom2, Custom3, Custom4;
    std::string Notes;  // lines separated by CR LF
    std::string Custom1Caption, Custom2Caption, Custom3Caption, Custom4Caption;

    TvxContact() { Clear(); }
    // Every text empty, the captions "Custom 1" to "Custom 4".
    void Clear();

    static constexpr std::size_t kFieldCount = 36;
    // The fields in stored order.
    static const std::array<std::string TvxContact::*, kFieldCount>& Fields();

    bool operator==(const TvxContact&) const = default;
};

struct TvxContactGroup {
    std::string Name;
    std::string Member;  // the member last added; not stored
    std::vector<std::string> Members;

    void Clear();
    void New(std::string_view name);
    void Add(std::string_view text);
    void AddStrings(const std::vector<std::string>& list);
    void Sort();
    void RemoveDuplicates();

    bool operator==(const TvxContactGroup&) const = default;
};

// Texts compare as unsigned bytes: case matters, a prefix sorts first.
bool OrdinalLess(std::string_view a, std::string_view b);

// The address book: contacts and groups, with a working record of each.
class TvxContacts {
public:
    TvxContact Contact;
    TvxContactGroup Group;
    std::vector<TvxContact> Contacts;
    std::vector<TvxContactGroup> Groups;

    // The contacts.dat format. Load replaces both lists; a file that ends
    // early keeps the whole records before the end. Both throw FileError
    // (kReadContactsError, kSaveContactsError) with a detail naming the file,
    // the offset and the reason: a failed load keeps the contacts read so
    // far, a failed store leaves the old file whole.
    void Load(const std::filesystem::path& path);
    void Store(const std::filesystem::path& path) const;

    void LoadBytes(std::string_view data);  // throws DamagedData
    std::string Bytes() const;

    void AddGroup() { Groups.push_back(Group); }
    // Throws std::out_of_range for a position outside the list.
    void GetGroup(int index);
    void UpdateGroup(int index);
    // A position outside the list removes nothing.
    void DeleteGroup(int index);

    static bool CompareContacts(const TvxContact& a, const TvxContact& b);
    static bool CompareGroup(const TvxContactGroup& a, const TvxContactGroup& b);
    void SortContacts();
    void SortGroup();
};

// The contact dialog's rules, kept here so that every way of editing the
// address book follows them.
inline constexpr const char* kDisplayNameBlank = "Display name cannot be blank.";
inline constexpr const char* kEmailBlank = "Email address cannot be blank.";
inline constexpr const char* kEmailExists = "Email address already exists in address book.";

// The display name the dialog fills in from the first and last names.
std::string ContactDisplayName(std::string_view firstName, std::string_view lastName);
// Why the contact cannot be saved (a blank display name or address), or nullptr.
const char* ContactProblem(const TvxContact& contact);
// The first contact with this address, or Contacts.size().
std::size_t FindContact(const TvxContacts& book, std::string_view email);
// Saves a contact as the dialog does: a new one goes to the end, and so does
// an edited one (the contact at `replacing` leaves its place).
void PutContact(TvxContacts& book, const TvxContact& contact, std::optional<std::size_t> replacing);

}  // namespace brimwell
