// The part headers: each body class reads the fields it knows.
#include "mail/EncodedWords.h"
#include "mail/MailMessage.h"

#include "common/Text.h"

#include <algorithm>

namespace brimwell {

// Compared without case; any other value, including "7bit", "8bit" or an empty field, gives
// cmNone.
TclEncodeMethod TransferEncodingOf(std::string_view value)
{
    const std::string lower = AnsiLowerCase(value);
    if (lower == "quoted-printable")
        return cmMIMEQuotedPrintable;
    if (lower == "base64")
        return cmMIMEBase64;
    return cmNone;
}

// Copies each indexed field whose name is not in `known` as the original name text before ':',
// then ": " and the value from HeaderFieldValueAt. The known lists are lower-case, so matching
// relies on field.name being stored in that form.
Lines UnknownFields(const std::string* lines, std::size_t count, const HeaderFieldIndex& index,
                    const std::vector<std::string>& known)
{
    Lines extra;
    for (const auto& field : index.fields()) {
        if (std::find(known.begin(), known.end(), field.name) != known.end())
            continue;
        const std::string& line = lines[field.line];
        extra.push_back(line.substr(0, line.find(':')) + ": " + HeaderFieldValueAt(lines, count, field.line));
    }
    return extra;
}

std::vector<std::string> TclMessageBody::KnownFields() const
{
    return {"content-type", "content-transfer-encoding", "content-disposition"};
}

// Attachments also claim the description and ID fields, so those are not copied into ExtraFields.
std::vector<std::string> TclAttachmentBody::KnownFields() const
{
    return {"content-type", "content-transfer-encoding", "content-disposition",
            "content-description", "content-id"};
}

// Shared by every body class. RawHeaderLines keeps lines [0, end), and ExtraFields is filtered by
// this object's KnownFields list.
void TclMessageBody::parseCommonHeader(const std::string* lines, std::size_t count,
                                       const HeaderFieldIndex& index, std::size_t end)
{
    ContentType = GetHeaderFieldValueItem(GetHeaderFieldValue(lines, count, index, "Content-Type"), "");
    Encoding = TransferEncodingOf(GetHeaderFieldValue(lines, count, index, "Content-Transfer-Encoding"));
    ContentDisposition =
        GetHeaderFieldValueItem(GetHeaderFieldValue(lines, count, index, "Content-Disposition"), "");
    RawHeaderLines.assign(lines, lines + end);
    ExtraFields = UnknownFields(lines, count, index, KnownFields());
}

void TclMessageBody::ParseBodyHeader(const std::string* lines, std::size_t count,
                                     const HeaderFieldIndex& index, std::size_t end)
{
    parseCommonHeader(lines, count, index, end);
}

void TclTextBody::ParseBodyHeader(const std::string* lines, std::size_t count,
                                  const HeaderFieldIndex& index, std::size_t end)
{
    parseCommonHeader(lines, count, index, end);
    // The charset comes from the Content-Type parameter, after the common fields are read.
    CharSet = GetHeaderFieldValueItem(GetHeaderFieldValue(lines, count, index, "Content-Type"), "charset=");
}

void TclAttachmentBody::ParseBodyHeader(const std::string* lines, std::size_t count,
                                        const HeaderFieldIndex& index, std::size_t end)
{
    parseCommonHeader(lines, count, index, end);
    const TclMailMessage* message = Message();
    // With no owning message the charset is empty, and DecodeField gets that empty name.
    const std::string charSet = message ? message->CharSet : std::string();
    const std::string type = GetHeaderFieldValue(lines, count, index, "Content-Type");
    const std::string disposition = GetHeaderFieldValue(lines, count, index, "Content-Disposition");
    std::string description = GetHeaderFieldValue(lines, count, index, "Content-Description");
    // A description longer than three bytes with no dot fourth from the end gets ".dat": "report"
    // becomes "report.dat", "scan.pdf" stays as it is.
    if (description.size() > 3 && description[description.size() - 4] != '.')
        description += ".dat";
    // The first name that is not empty, in this order.
    const std::string candidates[] = {GetHeaderFieldValueItem(disposition, "filename="),
                                      GetHeaderFieldValueItem(type, "filename="), description,
                                      GetHeaderFieldValueItem(type, "name=")};
    FileName.clear();
    // Each candidate is decoded before the emptiness test; if all are empty, FileName stays empty.
    for (const auto& candidate : candidates) {
        FileName = DecodeField(candidate, charSet);
        if (!FileName.empty())
            break;
    }
    // With no name found, an embedded message is named from its own header, read from the line
    // after `end` (clamped to count), e.g. Subject "Minutes" gives "Minutes.eml".
    if (FileName.empty() && AnsiLowerCase(ContentType) == "message/rfc822") {
        // The embedded message's subject names it.
        HeaderFieldIndex embedded;
        const std::size_t start = std::min(end + 1, count);
        GetHeaderFieldList(start, lines, count, embedded);
        const std::string subject = GetHeaderFieldValue(lines, count, embedded, "Subject");
        if (!subject.empty())
            FileName = DecodeField(subject, charSet) + ".eml";
    }
    // Each angle bracket is removed on its own, so "<abc@x>" becomes "abc@x" and "<abc" becomes
    // "abc".
    std::string id = GetHeaderFieldValue(lines, count, index, "Content-ID");
    if (!id.empty() && id.front() == '<')
        id.erase(0, 1);
    if (!id.empty() && id.back() == '>')
        id.pop_back();
    ContentID = id;
}

void TclImageBody::ParseBodyHeader(const std::string* lines, std::size_t count,
                                   const HeaderFieldIndex& index, std::size_t end)
{
    // After the attachment rules, FileName is replaced by the Content-Type name alone, even when
    // that is empty and a filename had been found before.
    TclAttachmentBody::ParseBodyHeader(lines, count, index, end);
    const TclMailMessage* message = Message();
    FileName = DecodeField(
        GetHeaderFieldValueItem(GetHeaderFieldValue(lines, count, index, "Content-Type"), "name="),
        message ? message->CharSet : std::string());
}

void TclMultipartBody::ParseBodyHeader(const std::string* lines, std::size_t count,
                                       const HeaderFieldIndex& index, std::size_t end)
{
    parseCommonHeader(lines, count, index, end);
    const std::string type = GetHeaderFieldValue(lines, count, index, "Content-Type");
    Boundary = GetHeaderFieldValueItem(type, "boundary=");
    ContentSubType = GetHeaderFieldValueItem(type, "type=");
    // Multipart containers are never decoded as a whole, whatever their transfer-encoding field
    // says.
    Encoding = cmNone;
}

}  // namespace brimwell
