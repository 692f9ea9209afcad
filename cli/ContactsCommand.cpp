#include "Commands.h"
#include "Table.h"
#include "Context.h"
#include "Json.h"

#include "common/FileError.h"
#include "common/Text.h"
#include "contacts/Contacts.h"

#include <iostream>

namespace brimwell::cli {

const char* const kContactsHelp =
    "usage: brimwell-cli contacts [--json] [--data-dir DIR]\n"
    "\n"
    "Lists the address book (contacts.dat) with its groups.\n"
    "\n"
    "  --json    print {\"Contacts\": [...], \"Groups\": [...]} with every field\n";

namespace {

// The field names in stored order, for JSON.
constexpr const char* kFieldNames[TvxContact::kFieldCount] = {
    "Title",        "FirstName",    "LastName",       "DisplayName",    "Nickname",
    "Email",        "OtherEmail",   "Website",        "WorkPhone",      "HomePhone",
    "Fax",          "Mobile",       "HomeAddress1",   "HomeAddress2",   "HomeCity",
    "HomeState",    "HomeZip",      "HomeCountry",    "WorkTitle",      "Company",
    "Department",   "WorkAddress1", "WorkAddress2",   "WorkCity",       "WorkState",
    "WorkZip",      "WorkCountry",  "Custom1",        "Custom2",        "Custom3",
    "Custom4",      "Notes",        "Custom1Caption", "Custom2Caption", "Custom3Caption",
    "Custom4Caption",
};

}  // namespace

int RunContacts(const Args& args)
{
    Options options(args, {{"json", false}});
    if (options.has("help")) {
        std::cout << kContactsHelp;
        return 0;
    }
    options.expectPositional(0, 0);
    const Context ctx = LoadContext(options);
    TvxContacts book;
    const auto path = ctx.dataDir / kContactsFileName;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        try {
            book.Load(path);
        } catch (const FileError& e) {
            PrintFileError(e);
            return 1;
        }
    }
    if (options.has("json")) {
        Json j{{"Contacts", Json::array()}, {"Groups", Json::array()}};
        for (const auto& c : book.Contacts) {
            Json contact;
            for (std::size_t i = 0; i < TvxContact::kFieldCount; ++i)
                contact[kFieldNames[i]] = JsonText(c.*TvxContact::Fields()[i]);
            j["Contacts"].push_back(contact);
        }
        for (const auto& g : book.Groups) {
            Json members = Json::array();
            for (const auto& m : g.Members)
                members.push_back(JsonText(m));
            j["Groups"].push_back({{"Name", JsonText(g.Name)}, {"Members", members}});
        }
        std::cout << j.dump(2) << "\n";
        return 0;
    }
    for (const auto& c : book.Contacts)
        std::cout << Shown(c.DisplayName) << " <" << Shown(c.Email) << ">\n";
    std::cout << book.Contacts.size() << (book.Contacts.size() == 1 ? " contact\n" : " contacts\n");
    for (const auto& g : book.Groups) {
        std::cout << "group " << Shown(g.Name) << ": " << g.Members.size() << " members\n";
        for (const auto& m : g.Members)
            std::cout << "  " << Shown(m) << "\n";
    }
    return 0;
}

}  // namespace brimwell::cli
