/*
 * Lists or changes the address book kept in the data folder, following the contact dialog's rules.
 * The command-line options are generated from the table of field names, so each stored field can
 * be set with its own option. "list" opens the data folder for reading and prints the book; add,
 * edit and remove open it for writing and go through change, which loads the book, edits a copy of
 * one contact, checks it and stores the whole book. A contact is found by its e-mail address
 * through FindContact.
 */
#include "Commands.h"
#include "Table.h"
#include "Context.h"
#include "Json.h"

#include "common/FileError.h"
#include "common/Text.h"
#include "contacts/Contacts.h"

#include <cctype>
#include <iostream>

namespace brimwell::cli {

const char* const kContactsHelp =
    "usage: brimwell-cli contacts [list] [--json]\n"
    "       brimwell-cli contacts add --email ADDR [--first-name T] [--last-name T]\n"
    "                                 [--display-name T] [--FIELD TEXT]...\n"
    "       brimwell-cli contacts edit ADDR [--email NEW] [--FIELD TEXT]...\n"
    "       brimwell-cli contacts remove ADDR\n"
    "  (every form takes --data-dir DIR)\n"
    "\n"
    "The address book (contacts.dat) with its groups, changed as the contact\n"
    "dialog changes it: the display name is \"FIRST LAST\" unless --display-name is\n"
    "given, neither it nor the address may be blank, an address the book holds\n"
    "already is warned about, and an edited contact moves to the end of the book.\n"
    "A contact is named by its e-mail address (the first with it).\n"
    "\n"
    "  --json    print {\"contacts\": [...], \"groups\": [...]} with every field\n"
    "  FIELD     any of title, nickname, other-email, website, work-phone,\n"
    "            home-phone, fax, mobile, home-address1, home-address2, home-city,\n"
    "            home-state, home-zip, home-country, work-title, company,\n"
    "            department, work-address1, work-address2, work-city, work-state,\n"
    "            work-zip, work-country, custom1 .. custom4, notes,\n"
    "            custom1-caption .. custom4-caption\n"
    "\n"
    "example: brimwell-cli contacts add --email ann@example.org --first-name Ann --last-name Smith\n";

namespace {

// The field names in stored order.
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

// "HomeAddress1" as an option: "home-address1".
std::string optionName(std::string_view field)
{
    // Puts a hyphen before every capital letter except the first and lowers every letter; digits
    // stay as they are. For example, "Custom1Caption" becomes "custom1-caption".
    std::string name;
    for (char c : field) {
        if (std::isupper(static_cast<unsigned char>(c)) && !name.empty())
            name += '-';
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Rejoins the lines from SplitLines with CR LF between them and none after the last, so "a\nb"
// becomes "a\r\nb".
std::string crlfLines(std::string_view text)
{
    const auto lines = SplitLines(text);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i > 0 ? "\r\n" : "") + lines[i];
    return joined;
}

std::vector<OptionSpec> contactOptions()
{
    // --json plus one option per field, each of which takes a value.
    std::vector<OptionSpec> specs = {{"json", false}};
    for (const char* field : kFieldNames)
        specs.push_back({optionName(field), true});
    return specs;
}

TvxContacts loadBook(const std::filesystem::path& path)
{
    TvxContacts book;
    std::error_code ec;
    // A missing book gives an empty one that a change can then store. The error_code form of
    // exists reports a failed test as absent instead of throwing.
    if (std::filesystem::exists(path, ec)) {
        try {
            book.Load(path);
        } catch (const FileError& e) {
            PrintFileError(e);
            // The message is empty because PrintFileError has already reported the problem.
            throw CommandError("");  // nothing is written over a damaged book
        }
    }
    return book;
}

void list(const Options& options, const TvxContacts& book)
{
    if (options.has("json")) {
        Json j{{"contacts", Json::array()}, {"groups", Json::array()}};
        for (const auto& c : book.Contacts) {
            Json contact;
            for (std::size_t i = 0; i < TvxContact::kFieldCount; ++i)
                contact[CamelCase(kFieldNames[i])] = JsonText(c.*TvxContact::Fields()[i]);
            j["contacts"].push_back(contact);
        }
        for (const auto& g : book.Groups) {
            Json members = Json::array();
            for (const auto& m : g.Members)
                members.push_back(JsonText(m));
            j["groups"].push_back({{"name", JsonText(g.Name)}, {"members", members}});
        }
        std::cout << j.dump(2) << "\n";
        return;
    }
    for (const auto& c : book.Contacts)
        std::cout << Shown(c.DisplayName) << " <" << Shown(c.Email) << ">\n";
    // Prints "1 contact" for one and "N contacts" for any other count, including 0.
    std::cout << book.Contacts.size() << (book.Contacts.size() == 1 ? " contact\n" : " contacts\n");
    for (const auto& g : book.Groups) {
        std::cout << "group " << Shown(g.Name) << ": " << g.Members.size() << " members\n";
        for (const auto& m : g.Members)
            std::cout << "  " << Shown(m) << "\n";
    }
}

// The fields given as options, as the dialog stores typed text (notes with
// CR LF line ends); the display name filled in from the names unless given.
void applyFields(const Options& options, TvxContact& contact)
{
    const auto& fields = TvxContact::Fields();
    for (std::size_t i = 0; i < TvxContact::kFieldCount; ++i)
        if (const auto value = options.value(optionName(kFieldNames[i])))
            contact.*fields[i] = StoredText(fields[i] == &TvxContact::Notes ? crlfLines(*value) : *value);
    // The display name is rebuilt only when a first or last name is given and --display-name is
    // not; with --first-name Ann --last-name Smith it becomes "Ann Smith".
    if (!options.has("display-name") && (options.has("first-name") || options.has("last-name")))
        contact.DisplayName = ContactDisplayName(contact.FirstName, contact.LastName);
}

int change(const std::string& action, const Options& options, const std::filesystem::path& path, TvxContacts& book)
{
    std::optional<std::size_t> replacing;
    TvxContact contact;
    if (action == "add") {
        // add takes only the action word; edit and remove also take the address.
        options.expectPositional(1, 1);
    } else {
        options.expectPositional(2, 2);
        const std::size_t at = FindContact(book, StoredText(options.positional()[1]));
        // FindContact returns Contacts.size() when no contact has the address.
        if (at == book.Contacts.size())
            throw CommandError("there is no contact with the address '" + options.positional()[1] + "'");
        replacing = at;
        contact = book.Contacts[at];
    }
    if (action == "remove") {
        // contact still holds a copy of the removed entry, so the message printed at the end names
        // it.
        book.Contacts.erase(book.Contacts.begin() + static_cast<std::ptrdiff_t>(*replacing));
    } else {
        const std::string before = contact.Email;
        applyFields(options, contact);
        if (const char* problem = ContactProblem(contact))
            throw CommandError(problem);
        // The warning is given only when the address was changed to one the book already holds;
        // the contact is still saved.
        if (contact.Email != before && FindContact(book, contact.Email) != book.Contacts.size())
            std::cerr << "brimwell-cli: warning: " << kEmailExists << "\n";
        // An empty replacing adds a new contact; otherwise the contact at that index is replaced.
        PutContact(book, contact, replacing);
    }
    try {
        book.Store(path);
    } catch (const FileError& e) {
        PrintFileError(e);
        // The book in memory has changed, but the file keeps its earlier contents.
        return 1;
    }
    std::cout << (action == "add" ? "added" : action == "edit" ? "changed" : "removed") << " the contact "
              << Shown(contact.DisplayName) << " <" << Shown(contact.Email) << ">\n";
    return 0;
}

}  // namespace

int RunContacts(const Args& args)
{
    Options options(args, contactOptions());
    if (options.has("help")) {
        std::cout << kContactsHelp;
        return 0;
    }
    // With no action word the command lists the book.
    const std::string action = options.positional().empty() ? "list" : options.positional()[0];
    if (action != "list" && action != "add" && action != "edit" && action != "remove")
        throw UsageError("unknown action '" + action + "' (list, add, edit or remove)");
    // Only list opens the data folder for reading; every other action needs write access.
    const Context ctx = LoadContext(options, action == "list" ? Access::Read : Access::Write);
    const auto path = ctx.dataDir / kContactsFileName;
    TvxContacts book = loadBook(path);
    if (action == "list") {
        // list accepts the word "list" or nothing at all.
        options.expectPositional(0, 1);
        list(options, book);
        return 0;
    }
    return change(action, options, path, book);
}

}  // namespace brimwell::cli
