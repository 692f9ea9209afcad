// Writing a message: the header, the bodies with their part headers and
// encoded data, and the whole message as lines.
#include "mail/Addresses.h"
#include "mail/CharSets.h"
#include "mail/EncodedWords.h"
#include "mail/MailMessage.h"
#include "mail/MailTime.h"

#include "common/Text.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace brimwell {
namespace {

int randomBelow(int n)
{
    // One generator for all calls, seeded once; n must be at least 1, since the range is 0 to n -
    // 1.
    static std::mt19937 generator(std::random_device{}());
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

std::string newBoundary()
{
    // Steady-clock milliseconds kept to their low 32 bits, written as the value, its half and a
    // random 0 to 999, so two boundaries in the same millisecond differ unless the random parts
    // match.
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count()
                       & 0xFFFFFFFF;
    return "Mark=_" + std::to_string(ticks) + std::to_string(ticks / 2) + std::to_string(randomBelow(1000));
}

std::string quoted(std::string_view s)
{
    // The text goes between double quotes as it is, with nothing escaped.
    return "\"" + std::string(s) + "\"";
}

std::string withoutFolder(std::string_view path)
{
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string join(const Lines& items, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += separator;
        out += items[i];
    }
    return out;
}

const char* importanceOf(TclMessagePriority p)
{
    // Normal priority gives an empty Importance value.
    return p == mpLow ? "Low" : p == mpHigh ? "High" : "";
}

const char* xPriorityOf(TclMessagePriority p)
{
    // 1 is high, 3 normal and 5 low, the same values parseHeader maps back.
    return p == mpLow ? "5" : p == mpHigh ? "1" : "3";
}

// A text body in the message's charset; the default charset iso-8859-1 sends
// what ISO-8859-1 cannot hold as UTF-8.
void addText(TclMessageBodies& bodies, std::string_view text, bool html)
{
    const TclMailMessage* message = bodies.Owner();
    // Without an owning message the charset is empty, so the text is added unchanged.
    const std::string charSet = message ? message->CharSet : std::string();
    if (AnsiLowerCase(charSet) != "iso-8859-1") {
        html ? bodies.AddHtml(text) : bodies.AddText(text);
        return;
    }
    // TextToSend gives the bytes and the charset they are in; the body records that charset only
    // when it is not iso-8859-1, else it stays empty and assignContentType uses the message's.
    const CharSetText sent = TextToSend(text);
    TclTextBody& body = html ? bodies.AddHtml(sent.bytes) : bodies.AddText(sent.bytes);
    if (sent.charSet != "iso-8859-1")
        body.CharSet = sent.charSet;
}

// The plain and HTML alternatives; returns the content type they make.
std::string buildAlternative(TclMessageBodies& bodies, std::string_view text, std::string_view html)
{
    // An empty text or HTML adds no body; both empty gives no bodies and an empty content type,
    // and both present give two bodies in that order.
    if (!text.empty())
        addText(bodies, text, false);
    if (!html.empty())
        addText(bodies, html, true);
    if (!text.empty() && !html.empty())
        return "multipart/alternative";
    return !text.empty() ? "text/plain" : !html.empty() ? "text/html" : "";
}

}  // namespace

// ---- part headers ----

void TclMessageBody::AssignBodyHeader(Lines& lines) const
{
    // The base part header has no Content-Type: only the transfer encoding and the caller's extra
    // fields.
    AddHeaderField(lines, "Content-Transfer-Encoding", EncodingName(GetEncoding()));
    lines.insert(lines.end(), ExtraFields.begin(), ExtraFields.end());
}

void TclTextBody::AssignBodyHeader(Lines& lines) const
{
    // The type is written only when both type and charset are set, so a text part with an empty
    // charset gets only the base fields.
    if (!ContentType.empty() && !CharSet.empty())
        AddHeaderArrayField(lines, {ContentType, "charset=" + quoted(CharSet)}, ";", "Content-Type");
    TclMessageBody::AssignBodyHeader(lines);
}

std::string TclAttachmentBody::encodedFileName() const
{
    const TclMailMessage* message = Message();
    // The folder is dropped first; without an owning message the bare name is returned unencoded.
    return message ? EncodeField(withoutFolder(FileName), message->CharSet, message->Encoding,
                                 message->CharsPerLine)
                   : withoutFolder(FileName);
}

void TclAttachmentBody::AssignBodyHeader(Lines& lines) const
{
    // The same encoded name goes into Content-Type as name= and into Content-Disposition as
    // filename=.
    const std::string name = FileName.empty() ? std::string() : encodedFileName();
    if (!ContentType.empty()) {
        std::vector<std::string> items{ContentType};
        if (!name.empty())
            items.push_back("name=" + quoted(name));
        AddHeaderArrayField(lines, items, ";", "Content-Type");
    }
    AddHeaderField(lines, "Content-Transfer-Encoding", EncodingName(GetEncoding()));
    // An empty ContentDisposition is written as "attachment".
    std::vector<std::string> disposition{ContentDisposition.empty() ? "attachment" : ContentDisposition};
    if (!name.empty())
        disposition.push_back("filename=" + quoted(name));
    AddHeaderArrayField(lines, disposition, ";", "Content-Disposition");
    addContentId(lines);
    lines.insert(lines.end(), ExtraFields.begin(), ExtraFields.end());
}

void TclAttachmentBody::addContentId(Lines& lines) const
{
    // An empty id writes no field; otherwise it sits between angle brackets, encoded with the
    // message's settings when there is an owning message.
    if (ContentID.empty())
        return;
    const TclMailMessage* message = Message();
    AddHeaderField(lines, "Content-ID",
                   "<" + (message ? EncodeField(ContentID, message->CharSet, message->Encoding, message->CharsPerLine)
                                  : ContentID) + ">");
}

void TclImageBody::AssignBodyHeader(Lines& lines) const
{
    // Unlike an attachment, an image gets no Content-Disposition, and its Content-Type is written
    // only when a file name exists.
    if (!ContentType.empty() && !FileName.empty())
        AddHeaderArrayField(lines, {ContentType, "name=" + quoted(encodedFileName())}, ";", "Content-Type");
    AddHeaderField(lines, "Content-Transfer-Encoding", EncodingName(GetEncoding()));
    addContentId(lines);
    lines.insert(lines.end(), ExtraFields.begin(), ExtraFields.end());
}

void TclMultipartBody::AssignBodyHeader(Lines& lines) const
{
    const TclMailMessage* message = Message();
    // A new child message is built on each call, with the owner's charset, line width and event
    // target, the parts copied in and a new boundary; the header lines and the SourceData that
    // follows must therefore come from the same call, as buildBodies does.
    partMessage_ = std::make_unique<TclMailMessage>();
    if (message) {
        partMessage_->CharSet = message->CharSet;
        partMessage_->CharsPerLine = message->CharsPerLine;
        partMessage_->eventTarget_ = message->eventTarget_;
    }
    partMessage_->Bodies.Assign(Bodies);
    partMessage_->Boundary = newBoundary();
    std::vector<std::string> items{ContentType};
    if (!ContentSubType.empty())
        items.push_back("type=" + quoted(ContentSubType));
    items.push_back("boundary=" + quoted(partMessage_->Boundary));
    AddHeaderArrayField(lines, items, ";", "Content-Type");
    lines.insert(lines.end(), ExtraFields.begin(), ExtraFields.end());
    lines.emplace_back();
}

std::string TclMultipartBody::SourceData() const
{
    // Called without a header first, the child is built here and its header lines are thrown away.
    if (!partMessage_) {
        Lines ignored;
        AssignBodyHeader(ignored);
    }
    std::string data;
    // The child's BodiesSource gives the delimited parts; every line, the closing delimiter
    // included, ends with CRLF.
    for (const auto& line : partMessage_->BodiesSource()) {
        data += line;
        data += "\r\n";
    }
    return data;
}

// ---- the message ----

void TclMailMessage::assignContentType(Lines& lines) const
{
    // Multipart defaults to multipart/mixed and carries Boundary; otherwise the type defaults to
    // text/plain.
    if (GetIsMultiPartContent()) {
        const std::string type = Trim(ContentType);
        std::vector<std::string> items{type.empty() ? "multipart/mixed" : type};
        if (!ContentSubType.empty())
            items.push_back("type=" + quoted(ContentSubType));
        items.push_back("boundary=" + quoted(Boundary));
        AddHeaderArrayField(lines, items, ";", "Content-Type");
    } else {
        const std::string type = Trim(ContentType);
        std::vector<std::string> items{type.empty() ? "text/plain" : type};
        // A charset set on a lone text body wins over the message's; with several bodies or none,
        // the message's applies.
        const auto* text = Bodies.Count() == 1 ? dynamic_cast<const TclTextBody*>(Bodies.Items(0)) : nullptr;
        const std::string& charSet = text && !text->CharSet.empty() ? text->CharSet : CharSet;
        if (!charSet.empty())
            items.push_back("charset=" + quoted(charSet));
        AddHeaderArrayField(lines, items, ";", "Content-Type");
    }
}

void TclMailMessage::buildHeader(Lines& lines)
{
    // A new Boundary on every header build, while buildBodies only makes one when none exists;
    // HeaderSource must run before BodiesSource for the header and delimiters to agree, as
    // MessageSource does.
    Boundary = newBoundary();
    // Each address is encoded on its own, and list entries are joined with a comma and CRLF, one
    // address a line.
    auto email = [&](const std::string& text) { return EncodeEmail(text, CharSet, Encoding, CharsPerLine); };
    auto emails = [&](const Lines& list) {
        Lines encoded;
        for (const auto& e : list)
            encoded.push_back(email(e));
        return join(encoded, ",\r\n");
    };
    // Where MessageSource inserts the Lines: field: after Date when RFC 822 fields are written,
    // else the top.
    linesFieldPosition_ = 0;
    if (IncludeRFC822Header) {
        AddHeaderField(lines, "Message-ID", MessageID);
        AddHeaderField(lines, "From", email(From));
        AddHeaderField(lines, "Reply-To", email(ReplyTo));
        AddHeaderField(lines, "Newsgroups", join(NewsGroups, ","));
        // One id a line: a long thread stays within the line limit.
        AddHeaderField(lines, "References", join(References, "\r\n"));
        AddHeaderField(lines, "To", emails(ToList));
        AddHeaderField(lines, "Cc", emails(CCList));
        AddHeaderField(lines, "Bcc", emails(BCCList));
        AddHeaderField(lines, "Subject", EncodeField(Subject, CharSet, Encoding, CharsPerLine));
        AddHeaderField(lines, "Date", EncodeField(DateTimeToMailTime(Date), CharSet, Encoding, CharsPerLine));
        linesFieldPosition_ = lines.size();
        // A uuencoded message gets neither MIME-Version nor Content-Type.
        if (MessageFormat != mfUUencode)
            AddHeaderField(lines, "MIME-Version", "1.0");
    }
    if (MessageFormat != mfUUencode)
        assignContentType(lines);
    AddHeaderField(lines, "Content-Disposition", ContentDisposition);
    // Only a single-part message states its transfer encoding here; multipart bodies state their
    // own in each part header.
    if (!GetIsMultiPartContent())
        AddHeaderField(lines, "Content-Transfer-Encoding", EncodingName(singlePartEncoding()));
    if (IncludeRFC822Header) {
        AddHeaderField(lines, "Importance", importanceOf(Priority));
        AddHeaderField(lines, "X-Priority", xPriorityOf(Priority));
        AddHeaderField(lines, "X-MimeOLE", MimeOLE);
        AddHeaderField(lines, "Disposition-Notification-To", email(ReadReceiptTo));
        lines.insert(lines.end(), ExtraFields.begin(), ExtraFields.end());
    }
    // The empty line ends the header.
    lines.emplace_back();
}

void TclMailMessage::buildBodies(Lines& lines)
{
    if (Boundary.empty())
        Boundary = newBoundary();
    // A uuencoded message writes no delimiters even with several bodies; the bodies just follow
    // one another.
    const bool multipart = GetIsMultiPartContent() && MessageFormat != mfUUencode;
    for (const auto& body : Bodies) {
        if (multipart) {
            lines.push_back("--" + Boundary);
            body->AssignBodyHeader(lines);
            lines.emplace_back();
        }
        const bool uuAttachment =
            MessageFormat == mfUUencode && dynamic_cast<const TclAttachmentBody*>(body.get()) != nullptr;
        if (uuAttachment)
            lines.push_back("begin 600 " + withoutFolder(static_cast<TclAttachmentBody&>(*body).FileName));
        TclEncoder encoder;
        encoder.CharsPerLine = CharsPerLine;
        // In a single-part message the message-level choice of singlePartEncoding decides, not the
        // body's own.
        const TclEncodeMethod method = GetIsMultiPartContent() ? body->GetEncoding() : singlePartEncoding();
        AddTextStr(lines, encoder.Encode(body->SourceData(), method));
        if (uuAttachment)
            lines.push_back("end");
        if (multipart)
            lines.emplace_back();
    }
    if (multipart)
        lines.push_back("--" + Boundary + "--");
}

// "7bit" with the data as it is only where the data fits it; the text of a
// message whose encoding is left open goes quoted-printable otherwise, and a
// lone attachment with the encoding its data needs.
TclEncodeMethod TclMailMessage::singlePartEncoding() const
{
    if (Encoding != cmNone || Bodies.Count() != 1 || MessageFormat == mfUUencode)
        return Encoding;
    const TclMessageBody& body = *Bodies.Items(0);
    // A lone attachment keeps the encoding set on the body itself.
    if (dynamic_cast<const TclAttachmentBody*>(&body))
        return body.Encoding;
    return FitsSevenBit(body.SourceData()) ? cmNone : cmMIMEQuotedPrintable;
}

Lines& TclMailMessage::HeaderSource()
{
    // Built on the first call and returned unchanged while headerSource_ holds a value.
    if (!headerSource_) {
        headerSource_.emplace();
        buildHeader(*headerSource_);
    }
    return *headerSource_;
}

Lines& TclMailMessage::BodiesSource()
{
    // Built on the first call and returned unchanged while bodiesSource_ holds a value.
    if (!bodiesSource_) {
        bodiesSource_.emplace();
        buildBodies(*bodiesSource_);
    }
    return *bodiesSource_;
}

Lines& TclMailMessage::MessageSource()
{
    if (!messageSource_) {
        // A copy, so the cached header gets neither the preamble nor the Lines: field.
        Lines lines = HeaderSource();
        const Lines& bodies = BodiesSource();
        if (GetIsMultiPartContent() && MessageFormat != mfUUencode) {
            lines.push_back("This is a multi-part message in MIME format.");
            lines.emplace_back();
        }
        lines.insert(lines.end(), bodies.begin(), bodies.end());
        // Lines: counts only the body lines, e.g. "Lines: 42" for 42 of them, and goes where
        // linesFieldPosition_ points.
        if (!NewsGroups.empty())
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(linesFieldPosition_),
                         "Lines: " + std::to_string(bodies.size()));
        messageSource_ = std::move(lines);
    }
    return *messageSource_;
}

void TclMailMessage::BuildMessage(std::string_view text, std::string_view html,
                                  const std::vector<std::string>& attachments,
                                  const std::vector<std::string>& images)
{
    SafeClear();
    std::string plain(text);
    // Text plus HTML alone: the message is the alternative; with attachments the alternative is
    // nested first and the message is multipart/mixed.
    if (!images.empty() && plain.empty() && !html.empty())
        plain = " ";  // so that a plain alternative exists
    if (images.empty()) {
        if (attachments.empty()) {
            // Text plus HTML alone: the message itself is the alternative; one of them alone gives
            // a single text or HTML body.
            ContentType = buildAlternative(Bodies, plain, html);
        } else {
            if (!plain.empty() && !html.empty()) {
                // With attachments, text plus HTML are nested as one alternative part ahead of the
                // files; a single text goes in directly.
                TclMultipartBody& alternative = Bodies.AddMultipart();
                alternative.ContentType = buildAlternative(alternative.Bodies, plain, html);
            } else {
                buildAlternative(Bodies, plain, html);
            }
            for (const auto& file : attachments)
                Bodies.AddAttachment(file);
            ContentType = "multipart/mixed";
        }
    } else {
        // With images and attachments the tree is mixed > related > (alternative, images); without
        // attachments the message itself is the related part.
        TclMessageBodies* related = &Bodies;
        if (!attachments.empty()) {
            TclMultipartBody& part = Bodies.AddMultipart();
            part.ContentType = "multipart/related";
            part.ContentSubType = "multipart/alternative";
            related = &part.Bodies;
        }
        TclMultipartBody& alternative = related->AddMultipart();
        alternative.ContentType = buildAlternative(alternative.Bodies, plain, html);
        for (const auto& file : images) {
            TclImageBody& image = related->AddImage(file);
            if (image.ContentID.empty())
                image.ContentID = withoutFolder(file) + "@" + std::to_string(NowDateTime()) + "."
                                  + std::to_string(randomBelow(1000));
            if (image.ContentType.empty()) {
                const auto dot = file.rfind('.');
                // The extension names the subtype: "logo.png" gives image/png.
                image.ContentType = "image/" + (dot == std::string::npos ? std::string() : file.substr(dot + 1));
            }
            // The HTML refers to the image by its content id.
            for (const auto& body : alternative.Bodies) {
                auto* textBody = dynamic_cast<TclTextBody*>(body.get());
                if (!textBody || textBody->ContentType != "text/html")
                    continue;
                for (auto& line : textBody->Strings) {
                    // The match is case-insensitive on the path exactly as given, and each hit
                    // becomes "cid:<id>" while the rest keeps its case: for file
                    // "C:\Img\Logo.png", src="c:\img\logo.png" becomes src="cid:<id>".
                    const std::string lower = AnsiLowerCase(line);
                    const std::string path = AnsiLowerCase(file);
                    std::string replaced;
                    std::size_t pos = 0;
                    for (auto at = lower.find(path); !path.empty() && at != std::string::npos;
                         at = lower.find(path, pos)) {
                        replaced += line.substr(pos, at - pos) + "cid:" + image.ContentID;
                        pos = at + path.size();
                    }
                    line = replaced + line.substr(pos);
                }
            }
        }
        // Attachments come after the related part, making the top multipart/mixed.
        if (!attachments.empty()) {
            for (const auto& file : attachments)
                Bodies.AddAttachment(file);
            ContentType = "multipart/mixed";
        } else {
            ContentType = "multipart/related";
            ContentSubType = "multipart/alternative";
        }
    }
    Changed();
}

}  // namespace brimwell
