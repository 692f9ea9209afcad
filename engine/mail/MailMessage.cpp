/*
 * Models a mail message in memory: TclMailMessage holds the header properties, and
 * TclMessageBodies lists own a tree of bodies. Each list points to the message above it, and every
 * list change calls Changed(), which drops the three cached sources so the next read builds them
 * again. A body reaches its message through its list, so its encoding and character set follow the
 * message's. In a single-part message the message's Encoding wins, and in a uuencoded message
 * every attachment gets cmUUEncode.
 */
#include "mail/MailMessage.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "mail/CharSets.h"
#include "mail/EncodedWords.h"

#include <system_error>

namespace brimwell {

const char* EncodingName(TclEncodeMethod method)
{
    switch (method) {
    case cmNone: return "7bit";
    case cmMIMEQuotedPrintable: return "quoted-printable";
    case cmMIMEBase64: return "base64";
    // Uuencoded data has no Content-Transfer-Encoding name, so it gets an empty one, as does any
    // value outside the enumeration.
    case cmUUEncode: return "";
    case cm8Bit: return "8bit";
    }
    return "";
}

const char* PriorityName(TclMessagePriority priority)
{
    switch (priority) {
    case mpLow: return "mpLow";
    case mpNormal: return "mpNormal";
    case mpHigh: return "mpHigh";
    }
    return "";
}

const char* MessageFormatName(TclMessageFormat format)
{
    switch (format) {
    case mfNone: return "mfNone";
    case mfMIME: return "mfMIME";
    case mfUUencode: return "mfUUencode";
    }
    return "";
}

// ---- bodies list ----

TclMessageBody& TclMessageBodies::Add(std::unique_ptr<TclMessageBody> body)
{
    body->owner_ = this;
    // Nested lists point at the message rather than at this list, so a part at any depth finds the
    // message through Message().
    if (auto* multipart = dynamic_cast<TclMultipartBody*>(body.get()))
        multipart->Bodies.SetOwner(owner_);
    items_.push_back(std::move(body));
    // A list without a message, such as a copied multipart part, notifies no one.
    if (owner_)
        owner_->Changed();
    return *items_.back();
}

void TclMessageBodies::SetOwner(TclMailMessage* owner)
{
    owner_ = owner;
    for (auto& body : items_)
        if (auto* multipart = dynamic_cast<TclMultipartBody*>(body.get()))
            multipart->Bodies.SetOwner(owner);
}

TclTextBody& TclMessageBodies::AddText(std::string_view text)
{
    auto& body = static_cast<TclTextBody&>(Add(std::make_unique<TclTextBody>()));
    AddTextStr(body.Strings, text);
    if (owner_)
        body.CharSet = owner_->CharSet;
    // In a single-part message GetEncoding gives the message's Encoding, so the body's own
    // encoding is chosen only when that is cmNone. The choice is made on the text before
    // character-set translation.
    if (body.GetEncoding() == cmNone)
        body.Encoding = TclEncoder::GetNeedEncoding(text);
    return body;
}

TclTextBody& TclMessageBodies::AddHtml(std::string_view text)
{
    TclTextBody& body = AddText(text);
    body.ContentType = "text/html";
    return body;
}

TclAttachmentBody& TclMessageBodies::AddAttachment(std::string_view fileName)
{
    auto& body = static_cast<TclAttachmentBody&>(Add(std::make_unique<TclAttachmentBody>()));
    // Runs after Add, so the body can already reach the message that SetFileName needs before it
    // looks at the file.
    body.SetFileName(fileName);
    return body;
}

TclImageBody& TclMessageBodies::AddImage(std::string_view fileName)
{
    auto& body = static_cast<TclImageBody&>(Add(std::make_unique<TclImageBody>()));
    body.FileName = fileName;
    return body;
}

TclMultipartBody& TclMessageBodies::AddMultipart()
{
    return static_cast<TclMultipartBody&>(Add(std::make_unique<TclMultipartBody>()));
}

void TclMessageBodies::Delete(int index)
{
    // index must lie in [0, Count()); it is not checked.
    items_.erase(items_.begin() + index);
    if (owner_)
        owner_->Changed();
}

void TclMessageBodies::Move(int from, int to)
{
    auto body = std::move(items_.at(static_cast<std::size_t>(from)));
    items_.erase(items_.begin() + from);
    // from is checked by at() before anything changes, and to is clamped to the shortened list:
    // with 3 bodies, Move(0, 5) puts the first one last.
    items_.insert(items_.begin() + std::min<int>(to, Count()), std::move(body));
    if (owner_)
        owner_->Changed();
}

void TclMessageBodies::Clear()
{
    items_.clear();
    if (owner_)
        owner_->Changed();
}

void TclMessageBodies::Assign(const TclMessageBodies& other)
{
    items_.clear();
    for (const auto& body : other)
        Add(body->Clone());
}

void TclMessageBodies::TakeFrom(TclMessageBodies& other)
{
    for (auto& body : other.items_)
        Add(std::move(body));
    // The moved-from entries are null, and clearing removes them.
    other.items_.clear();
}

// ---- bodies ----

TclEncodeMethod TclMessageBody::GetEncoding() const
{
    const TclMailMessage* message = Message();
    if (message && !message->GetIsMultiPartContent())
        return message->Encoding;
    return Encoding;
}

TclEncodeMethod TclAttachmentBody::GetEncoding() const
{
    const TclMailMessage* message = Message();
    // A uuencoded message writes every attachment that way, whatever the attachment's own
    // Encoding.
    if (message && message->MessageFormat == mfUUencode)
        return cmUUEncode;
    return TclMessageBody::GetEncoding();
}

void TclAttachmentBody::SetFileName(std::string_view name)
{
    FileName = name;
    TclMailMessage* message = Message();
    if (!message || message->Parsing() || FileName.empty())
        return;
    std::error_code ec;
    // Without a data handler, a name that is not a regular file leaves the encoding as it is; ec
    // keeps filesystem errors from throwing.
    if (!message->eventTarget().OnGetDataSourceStream && !std::filesystem::is_regular_file(FileName, ec))
        return;
    try {
        // Files arrive byte for byte: only 7-bit text whose lines already end
        // in CR LF (the last one too) goes as it is.
        const std::string data = SourceData();
        // "a\r\nb" gets base64 because it lacks the final CR LF, while "a\r\nb\r\n" goes as it is.
        const bool asItIs = FitsSevenBit(data) && (data.empty() || data.ends_with("\r\n"));
        Encoding = asItIs ? cmNone : cmMIMEBase64;
    } catch (const std::exception&) {
        // Unreadable now: reading it to build the message reports the error.
    }
}

std::string TclTextBody::SourceData() const
{
    std::string text;
    for (std::size_t i = 0; i < Strings.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += Strings[i];
    }
    const TclMailMessage* message = Message();
    // Uses the body's own character set, or the message's when the body has none.
    const std::string& charSet = CharSet.empty() && message ? message->CharSet : CharSet;
    return TclCharSetTranslator::TranslateTo(charSet, text);
}

std::string TclAttachmentBody::SourceData() const
{
    TclMailMessage* message = Message();
    if (message && message->eventTarget().OnGetDataSourceStream) {
        auto* self = const_cast<TclAttachmentBody*>(this);
        // If the handler returns no value, the file of that name is read instead.
        if (auto data = message->eventTarget().OnGetDataSourceStream(*self, FileName))
            return *data;
    }
    return ReadFileBytes(FileName);
}

TclMultipartBody::TclMultipartBody() : Bodies(nullptr)
{
    ContentType = "multipart/mixed";
}

TclMultipartBody::TclMultipartBody(const TclMultipartBody& other)
    : TclMessageBody(other), Bodies(nullptr), Boundary(other.Boundary),
      ContentSubType(other.ContentSubType)
{
    // The copy's Bodies start without an owner, so cloning into them sends no Changed
    // notification; partMessage_ is not copied.
    Bodies.Assign(other.Bodies);
}

TclMultipartBody::~TclMultipartBody() = default;

// ---- the message ----

TclMailMessage::TclMailMessage()
{
    Clear();
}

TclMailMessage::~TclMailMessage() = default;

void TclMailMessage::Clear()
{
    // Only Clear resets CharSet and Encoding; SafeClear keeps them.
    CharSet = "iso-8859-1";
    Encoding = cmNone;
    SafeClear();
}

void TclMailMessage::SafeClear()
{
    Subject.clear();
    From.clear();
    ReplyTo.clear();
    ReadReceiptTo.clear();
    MessageID.clear();
    ToList.clear();
    CCList.clear();
    BCCList.clear();
    // A cleared message is dated now and not from a header.
    Date = NowDateTime();
    DateFromHeader = false;
    Priority = mpNormal;
    ContentType = "text/plain";
    ContentSubType.clear();
    ContentDisposition.clear();
    Boundary.clear();
    MessageFormat = mfNone;
    MimeOLE.clear();
    References.clear();
    NewsGroups.clear();
    ExtraFields.clear();
    RawHeaderLines.clear();
    Bodies.Clear();
    Changed();
}

void TclMailMessage::Changed()
{
    headerSource_.reset();
    bodiesSource_.reset();
    messageSource_.reset();
    // While parsing, properties are set one by one without telling the listener.
    if (OnChanged && !parsing_)
        OnChanged();
}

bool TclMailMessage::GetIsMultiPartContent() const
{
    // Outside a parse, a single body means single-part even when Boundary is set; during a parse a
    // non-empty Boundary alone makes it multipart.
    return Bodies.Count() > 1 || (parsing_ && !Boundary.empty());
}

}  // namespace brimwell
