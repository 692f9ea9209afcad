// Reading a message: header properties, then the bodies, as forgiving as
// junk mail needs. Nothing here throws for malformed input.
#include "mail/Addresses.h"
#include "mail/CharSets.h"
#include "mail/EncodedWords.h"
#include "mail/MailMessage.h"
#include "mail/MailTime.h"

#include "common/Numbers.h"
#include "common/Text.h"

#include <algorithm>

namespace brimwell {
namespace {

// Cap on characters kept for a uuencode file name and for the date text of a Received field.
constexpr std::size_t kMaxItemText = 1000;

// Lower-case names of the fields parseHeader reads itself; this list goes to UnknownFields, which
// fills ExtraFields.
const std::vector<std::string> kMessageKnownFields = {
    "content-type", "content-disposition", "content-transfer-encoding", "from", "to", "cc", "bcc",
    "subject", "date", "importance", "x-priority", "x-msmail-priority", "x-mimeole", "reply-to",
    "disposition-notification-to", "message-id", "mime-version", "newsgroups", "references"};

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// Entries of an address field: every "," a break, entries not trimmed.
Lines addressList(const std::string& value, const std::string& charSet)
{
    Lines entries;
    if (value.empty())
        return entries;
    // Each entry is decoded on its own with the header's charset.
    std::string broken = value;
    std::replace(broken.begin(), broken.end(), ',', '\n');
    AddTextStr(entries, broken);
    for (auto& e : entries)
        e = DecodeEmail(e, charSet);
    return entries;
}

Lines splitAt(const std::string& value, char separator)
{
    Lines items;
    std::size_t start = 0;
    // An empty value gives no items; otherwise neighbouring separators give empty items: "a,,b"
    // gives "a", "", "b".
    while (!value.empty() && start <= value.size()) {
        const auto at = value.find(separator, start);
        items.push_back(value.substr(start, at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return items;
}

bool priorityMatches(const std::string& value, const char* word)
{
    return AnsiLowerCase(value) == AnsiLowerCase(word);
}

// "begin <mode> <file name>" opens a uuencoded block.
bool isUUBegin(const std::string& line, std::string& fileName)
{
    // "begin 644 a.txt" gives "a.txt"; "begin 644" has no name and "beginning of" has no digit
    // mode, so both are refused. The name is trimmed and capped at kMaxItemText.
    if (!startsWith(AnsiLowerCase(line.substr(0, 5)), "begin"))
        return false;
    const auto blank = line.find(' ');
    if (blank == std::string::npos)
        return false;
    std::string_view rest(line);
    rest.remove_prefix(blank + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const auto second = rest.find(' ');
    if (second == std::string_view::npos)
        return false;
    const std::string mode = Trim(rest.substr(0, second));
    if (mode.empty() || !std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    fileName = Trim(rest.substr(second + 1, kMaxItemText));
    return true;
}

std::string joinLines(const std::string* lines, std::size_t begin, std::size_t end)
{
    // The size is summed first so the string is reserved once; lines are joined with CRLF and no
    // break follows the last.
    std::size_t size = 0;
    for (std::size_t i = begin; i < end; ++i)
        size += lines[i].size() + 2;
    std::string data;
    data.reserve(size);
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin)
            data += "\r\n";
        data += lines[i];
    }
    return data;
}

bool hasLineBreaks(const std::string* lines, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i)
        if (lines[i].find_first_of("\r\n") != std::string::npos)
            return true;
    return false;
}

}  // namespace

// ---- data ----

std::unique_ptr<BodyDataStream> TclAttachmentBody::GetDestinationStream()
{
    TclMailMessage* message = Message();
    // Without an OnGetDataStream handler there is no stream, and addData drops an attachment's
    // data.
    if (!message || !message->eventTarget().OnGetDataStream)
        return nullptr;
    return message->eventTarget().OnGetDataStream(*this, FileName);
}

void TclTextBody::DataAdded(std::string decoded)
{
    const TclMailMessage* message = Message();
    // A text body in a single-part message follows the message's charset, one inside a multipart
    // its own.
    const std::string& charSet =
        message && !message->GetIsMultiPartContent() ? message->CharSet : CharSet;
    TclCharSetTranslator::TranslateFromInPlace(charSet, decoded);
    AddTextStr(Strings, decoded);
}

void TclMultipartBody::parseLines(const std::string* lines, std::size_t count)
{
    TclMailMessage* message = Message();
    // A temporary child one level deeper parses the lines with this body's Boundary; its bodies
    // move into this body and the child is dropped. The depth lets createBody stop nesting at
    // kMaxMimeDepth.
    partMessage_ = std::make_unique<TclMailMessage>();
    TclMailMessage& part = *partMessage_;
    if (message) {
        part.depth_ = message->depth_ + 1;
        part.eventTarget_ = &message->eventTarget();
        part.CharSet = message->CharSet;
    }
    part.Boundary = Boundary;
    part.parsing_ = true;
    part.parseBodies(lines, count);
    part.parsing_ = false;
    Bodies.TakeFrom(part.Bodies);
    partMessage_.reset();
}

void TclMailMessage::addData(TclMessageBody* body, std::string& data)
{
    if (body == nullptr || data.empty())
        return;
    // The stream is asked for first, so a handler can take an attachment's data before any body
    // sees it.
    auto stream = body->GetDestinationStream();
    if (!stream && dynamic_cast<TclAttachmentBody*>(body))
        return;  // nobody wants the attachment's data: it is dropped undecoded
    std::string decoded;
    const TclEncodeMethod encoding = body->GetEncoding();
    if (encoding == cmNone || encoding == cm8Bit) {
        decoded = std::move(data);  // nothing to decode: no copy either
    } else {
        try {
            decoded = TclEncoder().Decode(data, encoding);
        } catch (const std::exception&) {
            decoded = data;  // undecodable: the raw bytes are kept
        }
    }
    if (stream)
        stream->Write(decoded);
    // The stream is closed before the nested parse or the event runs.
    stream.reset();
    if (auto* multipart = dynamic_cast<TclMultipartBody*>(body)) {
        Lines lines;
        AddTextStr(lines, decoded);
        multipart->parseLines(lines.data(), lines.size());
    } else if (eventTarget().OnDataAdded) {
        body->DataAdded(decoded);
    } else {
        body->DataAdded(std::move(decoded));
        return;
    }
    if (eventTarget().OnDataAdded)
        eventTarget().OnDataAdded(*body, decoded);
}

// ---- the message header ----

void TclMailMessage::parseHeader(const std::string* lines, std::size_t count)
{
    HeaderFieldIndex index;
    // end is where the header fields stop; RawHeaderLines keeps only those lines.
    const std::size_t end = GetHeaderFieldList(0, lines, count, index);
    auto value = [&](const char* name) { return GetHeaderFieldValue(lines, count, index, name); };

    const std::string type = value("Content-Type");
    // Any Content-Type or MIME-Version field makes the message MIME; a header with neither is read
    // as UUencode.
    MessageFormat = index.find("content-type") >= 0 || index.find("mime-version") >= 0 ? mfMIME : mfUUencode;
    // The bare first item of Content-Type is the type; the others are named parameters.
    ContentType = GetHeaderFieldValueItem(type, "");
    ContentSubType = GetHeaderFieldValueItem(type, "type=");
    Boundary = GetHeaderFieldValueItem(type, "boundary=");
    CharSet = GetHeaderFieldValueItem(type, "charset=");
    ContentDisposition = GetHeaderFieldValueItem(value("Content-Disposition"), "");
    Encoding = TransferEncodingOf(value("Content-Transfer-Encoding"));
    // The header's charset decodes addresses, subject and date alike.
    From = DecodeEmail(value("From"), CharSet);
    ToList = addressList(value("To"), CharSet);
    CCList = addressList(value("Cc"), CharSet);
    BCCList = addressList(value("Bcc"), CharSet);
    Subject = DecodeField(value("Subject"), CharSet);

    std::string dateText;
    if (index.find("date") >= 0) {
        dateText = DecodeField(value("Date"), CharSet);
    } else if (index.find("received") >= 0) {
        const std::string received = value("Received");
        const auto semicolon = received.rfind(';');
        // Only the text after the last ';' of the Received value is used as the date.
        dateText = DecodeField(Trim(semicolon == std::string::npos
                                        ? std::string()
                                        : received.substr(semicolon + 1, kMaxItemText)),
                               CharSet);
    }
    // A present but empty field still goes to MailTimeToDateTime, which throws for empty text, so
    // Date and DateFromHeader are left as they were.
    if (!dateText.empty() || index.find("date") >= 0 || index.find("received") >= 0) {
        try {
            Date = MailTimeToDateTime(dateText);
            DateFromHeader = true;
        } catch (const std::exception&) {
            // an unreadable date keeps the time of parsing
        }
    }

    struct PriorityField {
        const char* name;
        const char* low;
        const char* high;
    };
    for (const PriorityField& f : {PriorityField{"Importance", "Low", "High"},
                                   PriorityField{"X-Priority", "5", "1"},
                                   PriorityField{"X-MSMail-Priority", "Low", "High"}}) {
        const std::string v = value(f.name);
        // Once one field sets low or high, later ones are skipped; the whole value must match, so
        // X-Priority "1 (Highest)" matches neither and the next field is tried.
        if (Priority != mpNormal || v.empty())
            continue;
        if (priorityMatches(v, f.low))
            Priority = mpLow;
        else if (priorityMatches(v, f.high))
            Priority = mpHigh;
    }

    ReplyTo = DecodeEmail(value("Reply-To"), CharSet);
    ReadReceiptTo = DecodeEmail(value("Disposition-Notification-To"), CharSet);
    MessageID = value("Message-ID");
    NewsGroups = splitAt(value("Newsgroups"), ',');
    // References split on single blanks, so two blanks in a row give an empty entry.
    References = splitAt(value("References"), ' ');
    MimeOLE = value("X-MimeOLE");
    RawHeaderLines.assign(lines, lines + end);
    ExtraFields = UnknownFields(lines, count, index, kMessageKnownFields);
}

// ---- bodies ----

std::unique_ptr<TclMessageBody> TclMailMessage::createBody(std::string_view contentType,
                                                           std::string_view disposition) const
{
    const std::string type = AnsiLowerCase(contentType);
    const std::string disp = AnsiLowerCase(disposition);
    // Order matters: multipart first, which past the depth limit becomes a text body so nesting
    // stops; then images, an attachment disposition, binary families, text. "text/plain" with
    // disposition attachment gives an attachment, and "foo/bar" an attachment too.
    if (startsWith(type, "multipart/"))
        return depth_ + 1 > kMaxMimeDepth ? std::unique_ptr<TclMessageBody>(std::make_unique<TclTextBody>())
                                          : std::make_unique<TclMultipartBody>();
    if (startsWith(type, "image/"))
        return std::make_unique<TclImageBody>();
    if (disp == "attachment")
        return std::make_unique<TclAttachmentBody>();
    for (const char* prefix : {"application/", "message/", "audio/", "video/"})
        if (startsWith(type, prefix))
            return std::make_unique<TclAttachmentBody>();
    if (startsWith(type, "text/"))
        return std::make_unique<TclTextBody>();
    return std::make_unique<TclAttachmentBody>();
}

std::unique_ptr<TclMessageBody> TclMailMessage::createSingleBody() const
{
    // An unknown or empty type gives a text body here, whereas createBody gives an attachment for
    // it.
    const std::string type = AnsiLowerCase(ContentType);
    if (AnsiLowerCase(ContentDisposition) == "attachment")
        return std::make_unique<TclAttachmentBody>();
    for (const char* prefix : {"application/", "message/", "audio/", "video/"})
        if (startsWith(type, prefix))
            return std::make_unique<TclAttachmentBody>();
    return std::make_unique<TclTextBody>();
}

void TclMailMessage::parseBodies(const std::string* lines, std::size_t count)
{
    // Multipart parsing is tried only with a boundary; when no delimiter line opened a part, the
    // same lines are read as a single part.
    if (!Boundary.empty() && parseMultipart(lines, count))
        return;
    parseSinglePart(lines, count);
}

// A line holding "--boundary" anywhere ends the current part; unless it is
// the closing "--boundary--", a new part starts with the header after it.
// The preamble before the first delimiter and the epilogue are dropped.
bool TclMailMessage::parseMultipart(const std::string* lines, std::size_t count)
{
    const std::string delimiter = "--" + Boundary;
    const std::string closing = delimiter + "--";
    TclMessageBody* current = nullptr;
    std::size_t dataBegin = 0;
    bool created = false;

    auto deliver = [&](std::size_t dataEnd) {
        if (current == nullptr || dataBegin >= dataEnd)
            return;
        auto* multipart = dynamic_cast<TclMultipartBody*>(current);
        // The shortcut needs an unencoded multipart whose lines hold no breaks of their own.
        if (multipart && multipart->GetEncoding() == cmNone && !hasLineBreaks(lines, dataBegin, dataEnd)) {
            // Nested parts are parsed where they lie, without copying their
            // lines; the data would lose one trailing line break, and with it
            // a last empty line.
            std::size_t end = dataEnd;
            // Data ending in an empty line loses it; data of only one empty line is no data.
            if (lines[end - 1].empty())
                --end;
            if (end == dataBegin && dataEnd - dataBegin == 1)
                return;  // no data at all
            multipart->parseLines(lines + dataBegin, end - dataBegin);
            // No decoded string exists on this path, so the event gets empty data.
            if (eventTarget().OnDataAdded)
                eventTarget().OnDataAdded(*multipart, {});
            return;
        }
        std::string data = joinLines(lines, dataBegin, dataEnd);
        addData(current, data);
    };

    std::size_t i = 0;
    while (i < count) {
        const std::string& line = lines[i];
        // The delimiter may sit anywhere in the line, not only at its start.
        if (line.find(delimiter) == std::string::npos) {
            ++i;
            continue;
        }
        deliver(i);
        current = nullptr;
        // "--b--" also holds "--b", so the part before it was delivered above; scanning goes on
        // after it, and a later delimiter line would open a part again.
        if (line.find(closing) != std::string::npos) {
            ++i;
            continue;
        }
        // The part's header runs to the first empty line; a delimiter line
        // before it ends a part that has no blank line and no data.
        std::size_t h = i + 1;
        // The header stops at the first empty line, at a delimiter line or at the end.
        while (h < count && !lines[h].empty() && lines[h].find(delimiter) == std::string::npos)
            ++h;
        const std::string* header = lines + i + 1;
        const std::size_t headerEnd = h - i - 1;
        HeaderFieldIndex index;
        GetHeaderFieldList(0, header, headerEnd, index);
        auto value = [&](const char* name) { return GetHeaderFieldValue(header, headerEnd, index, name); };
        TclMessageBody& added = Bodies.Add(createBody(GetHeaderFieldValueItem(value("Content-Type"), ""),
                                                      GetHeaderFieldValueItem(value("Content-Disposition"), "")));
        added.ParseBodyHeader(header, count - i - 1, index, headerEnd);
        created = true;
        // A part whose header has no empty line after it is added without data, and scanning
        // resumes at the line that ended it.
        if (h < count && lines[h].empty()) {
            current = &added;
            dataBegin = h + 1;
            i = h + 1;
        } else {
            i = h;
        }
    }
    // A last part without a closing line takes its data up to the end.
    deliver(count);
    return created;
}

void TclMailMessage::parseSinglePart(const std::string* lines, std::size_t count)
{
    std::size_t i = 0;
    // The message header runs to the first empty line; with none, no body is created.
    while (i < count && !lines[i].empty())
        ++i;
    if (i < count) {
        TclMessageBody& single = Bodies.Add(createSingleBody());
        HeaderFieldIndex index;
        GetHeaderFieldList(0, lines, i, index);
        single.ParseBodyHeader(lines, count, index, i);
        TclAttachmentBody* uuBody = nullptr;
        std::string pending;
        auto deliver = [&](TclMessageBody* body) {
            // The line break before a delimiter, an end line or the end
            // belongs to neither part.
            if (pending.size() >= 2 && pending.compare(pending.size() - 2, 2, "\r\n") == 0)
                pending.resize(pending.size() - 2);
            addData(body, pending);
            pending.clear();
        };
        for (std::size_t j = i + 1; j < count; ++j) {
            const std::string& line = lines[j];
            std::string fileName;
            // A begin line ends the text so far: it goes to the single body, or to the previous
            // uuencoded attachment when that had no end line.
            if (isUUBegin(line, fileName)) {
                MessageFormat = mfUUencode;
                deliver(uuBody ? static_cast<TclMessageBody*>(uuBody) : &single);
                auto attachment = std::make_unique<TclAttachmentBody>();
                attachment->FileName = fileName;
                attachment->Encoding = cmUUEncode;
                uuBody = static_cast<TclAttachmentBody*>(&Bodies.Add(std::move(attachment)));
                continue;
            }
            // An end line counts only once the format is UUencode; it closes the open attachment
            // and is never kept as text.
            if (MessageFormat == mfUUencode && AnsiLowerCase(Trim(line)) == "end") {
                if (uuBody) {
                    deliver(uuBody);
                    uuBody = nullptr;
                }
                continue;
            }
            pending += line;
            pending += "\r\n";
        }
        // Text after the last end line goes to the single body.
        deliver(&single);
    }
    // Text bodies left without text are removed.
    for (int k = Bodies.Count() - 1; k >= 0; --k) {
        auto* text = dynamic_cast<TclTextBody*>(Bodies.Items(k));
        if (!text)
            continue;
        bool blank = true;
        for (const auto& s : text->Strings)
            if (!Trim(s).empty()) {
                blank = false;
                break;
            }
        if (blank)
            Bodies.Delete(k);
    }
}

void TclMailMessage::SetMessageSource(const std::string* lines, std::size_t count)
{
    Clear();
    // parsing_ is reset and Changed called on both paths, the throwing one included.
    parsing_ = true;
    try {
        parseHeader(lines, count);
        parseBodies(lines, count);
    } catch (...) {
        parsing_ = false;
        Changed();
        throw;  // only an OnGetDataStream handler's error gets here
    }
    parsing_ = false;
    Changed();
}

void TclMailMessage::SetMessageSource(const Lines& lines)
{
    SetMessageSource(lines.data(), lines.size());
}

}  // namespace brimwell
