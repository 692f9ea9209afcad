#pragma once

#include "common/DateTime.h"
#include "mail/Encoder.h"
#include "mail/HeaderLines.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

enum TclMessagePriority { mpLow, mpNormal, mpHigh };
enum TclMessageFormat { mfNone, mfMIME, mfUUencode };

class TclMailMessage;
class TclMessageBody;
class TclMultipartBody;

// Where an attachment's decoded data goes: a file, a buffer, anything.
class BodyDataStream {
public:
    virtual ~BodyDataStream() = default;
    virtual void Write(std::string_view data) = 0;
};

// Collects into a string the caller owns.
class StringDataStream : public BodyDataStream {
public:
    explicit StringDataStream(std::string& target) : target_(target) {}
    void Write(std::string_view data) override { target_.append(data); }

private:
    std::string& target_;
};

// The bodies of a message or of a multipart part, in order. Owns them.
class TclMessageBodies {
public:
    explicit TclMessageBodies(TclMailMessage* owner) : owner_(owner) {}
    TclMessageBodies(const TclMessageBodies&) = delete;
    TclMessageBodies& operator=(const TclMessageBodies&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TclMessageBody* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    TclMessageBody& Add(std::unique_ptr<TclMessageBody> body);
    class TclTextBody& AddText(std::string_view text);
    class TclTextBody& AddHtml(std::string_view text);
    class TclAttachmentBody& AddAttachment(std::string_view fileName);
    class TclImageBody& AddImage(std::string_view fileName);
    TclMultipartBody& AddMultipart();
    void Delete(int index);
    void Move(int from, int to);
    void Clear();
    // Copies of every body of another list.
    void Assign(const TclMessageBodies& other);
    // Takes over every body of another list.
    void TakeFrom(TclMessageBodies& other);

    TclMailMessage* Owner() const { return owner_; }
    void SetOwner(TclMailMessage* owner);

private:
    TclMailMessage* owner_;
    std::vector<std::unique_ptr<TclMessageBody>> items_;
};

// One part of a message. The classes differ in what they do with their data.
class TclMessageBody {
public:
    virtual ~TclMessageBody() = default;
    virtual const char* ClassName() const = 0;
    virtual std::unique_ptr<TclMessageBody> Clone() const = 0;

    std::string ContentType;
    TclEncodeMethod Encoding = cmNone;  // the part's own transfer encoding
    std::string ContentDisposition;
    Lines ExtraFields;
    Lines RawHeaderLines;

    // The encoding the data is written and read with: the part's own in a
    // multipart message, the message's in a single-part one.
    virtual TclEncodeMethod GetEncoding() const;

    TclMailMessage* Message() const { return owner_ ? owner_->Owner() : nullptr; }
    TclMessageBodies* OwnerList() const { return owner_; }

protected:
    friend class TclMailMessage;
    friend class TclMessageBodies;

    virtual std::vector<std::string> KnownFields() const;
    virtual void ParseBodyHeader(const std::string* lines, std::size_t count,
                                 const HeaderFieldIndex& index, std::size_t end);
    // Where decoded data goes; nullptr drops it.
    virtual std::unique_ptr<BodyDataStream> GetDestinationStream() { return nullptr; }
    virtual void DataAdded(std::string decoded) { (void)decoded; }
    virtual void AssignBodyHeader(Lines& lines) const;
    // The data to encode when the message is built.
    virtual std::string SourceData() const { return {}; }
    void parseCommonHeader(const std::string* lines, std::size_t count,
                           const HeaderFieldIndex& index, std::size_t end);

    TclMessageBodies* owner_ = nullptr;
};

class TclTextBody : public TclMessageBody {
public:
    TclTextBody() { ContentType = "text/plain"; }
    const char* ClassName() const override { return "TclTextBody"; }
    std::unique_ptr<TclMessageBody> Clone() const override { return std::make_unique<TclTextBody>(*this); }

    Lines Strings;  // the decoded text
    std::string CharSet;

protected:
    void ParseBodyHeader(const std::string* lines, std::size_t count, const HeaderFieldIndex& index,
                         std::size_t end) override;
    void DataAdded(std::string decoded) override;
    void AssignBodyHeader(Lines& lines) const override;
    std::string SourceData() const override;
};

class TclAttachmentBody : public TclMessageBody {
public:
    TclAttachmentBody() { ContentType = "application/octet-stream"; }
    const char* ClassName() const override { return "TclAttachmentBody"; }
    std::unique_ptr<TclMessageBody> Clone() const override { return std::make_unique<TclAttachmentBody>(*this); }

    std::string FileName;
    std::string ContentID;

    TclEncodeMethod GetEncoding() const override;
    // Outside a parse, a file of that name is read once to choose the
    // encoding its data needs.
    void SetFileName(std::string_view name);

protected:
    std::vector<std::string> KnownFields() const override;
    void ParseBodyHeader(const std::string* lines, std::size_t count, const HeaderFieldIndex& index,
                         std::size_t end) override;
    std::unique_ptr<BodyDataStream> GetDestinationStream() override;
    void AssignBodyHeader(Lines& lines) const override;
    std::string SourceData() const override;
    std::string encodedFileName() const;
    void addContentId(Lines& lines) const;
};

class TclImageBody : public TclAttachmentBody {
public:
    TclImageBody()
    {
        ContentType.clear();
        Encoding = cmMIMEBase64;
    }
    const char* ClassName() const override { return "TclImageBody"; }
    std::unique_ptr<TclMessageBody> Clone() const override { return std::make_unique<TclImageBody>(*this); }

protected:
    void ParseBodyHeader(const std::string* lines, std::size_t count, const HeaderFieldIndex& index,
                         std::size_t end) override;
    void AssignBodyHeader(Lines& lines) const override;
};

class TclMultipartBody : public TclMessageBody {
public:
    TclMultipartBody();
    TclMultipartBody(const TclMultipartBody& other);
    ~TclMultipartBody() override;
    const char* ClassName() const override { return "TclMultipartBody"; }
    std::unique_ptr<TclMessageBody> Clone() const override { return std::make_unique<TclMultipartBody>(*this); }

    TclMessageBodies Bodies;
    std::string Boundary;
    std::string ContentSubType;

protected:
    friend class TclMailMessage;
    void ParseBodyHeader(const std::string* lines, std::size_t count, const HeaderFieldIndex& index,
                         std::size_t end) override;
    void AssignBodyHeader(Lines& lines) const override;
    std::string SourceData() const override;

private:
    // Parses the part's lines as a nested message and takes its bodies.
    void parseLines(const std::string* lines, std::size_t count);
    // The nested message the part is built from when the message is written.
    mutable std::unique_ptr<TclMailMessage> partMessage_;
};

// One Internet message: header properties and a tree of bodies. Assigning
// MessageSource parses raw lines; reading it builds the lines to send.
//
// The three sources are built on first read and kept: after changing a
// property directly, call Changed() so they are built again.
class TclMailMessage {
public:
    TclMailMessage();
    ~TclMailMessage();
    TclMailMessage(const TclMailMessage&) = delete;
    TclMailMessage& operator=(const TclMailMessage&) = delete;

    std::string Subject, From, ReplyTo, ReadReceiptTo, MessageID;
    Lines ToList, CCList, BCCList;
    DateTime Date = 0;
    // Date came from the message's own Date (or Received) header; otherwise
    // it is the time of parsing, different at every fetch.
    bool DateFromHeader = false;
    TclMessagePriority Priority = mpNormal;
    std::string CharSet = "iso-8859-1";
    TclEncodeMethod Encoding = cmNone;
    std::string ContentType = "text/plain";
    std::string ContentSubType;
    std::string ContentDisposition;
    std::string Boundary;
    TclMessageFormat MessageFormat = mfNone;
    std::string MimeOLE;
    bool IncludeRFC822Header = true;
    Lines References, NewsGroups;
    Lines ExtraFields;
    int CharsPerLine = 76;
    TclMessageBodies Bodies{this};
    Lines RawHeaderLines;

    // Attachment data is written where this says; without it, dropped.
    std::function<std::unique_ptr<BodyDataStream>(TclMessageBody& body, const std::string& fileName)>
        OnGetDataStream;
    // Supplies an attachment's content when the message is built, instead of
    // the file of that name.
    std::function<std::optional<std::string>(TclMessageBody& body, const std::string& fileName)>
        OnGetDataSourceStream;
    std::function<void(TclMessageBody& body, std::string_view data)> OnDataAdded;
    std::function<void()> OnChanged;

    void Clear();
    void SafeClear();  // Clear, keeping CharSet and Encoding
    void Changed();

    // Parses raw lines (without line ends): never throws for malformed
    // input; only an OnGetDataStream handler's exception comes through.
    void SetMessageSource(const Lines& lines);
    void SetMessageSource(const std::string* lines, std::size_t count);

    // The built message (see MessageBuilder.cpp). The returned lists are the
    // cached ones: changes a caller makes to them are kept until the next
    // change of the message.
    Lines& HeaderSource();
    Lines& BodiesSource();
    Lines& MessageSource();

    // Text, HTML, attachment files and image files into bodies.
    void BuildMessage(std::string_view text, std::string_view html,
                      const std::vector<std::string>& attachments,
                      const std::vector<std::string>& images);

    bool GetIsMultiPartContent() const;
    bool Parsing() const { return parsing_; }

    // Nesting beyond this is kept as text: deeper parts cost a pass over
    // their lines each, and no real message comes near it.
    static constexpr int kMaxMimeDepth = 32;

private:
    friend class TclMessageBody;
    friend class TclTextBody;
    friend class TclAttachmentBody;
    friend class TclImageBody;
    friend class TclMultipartBody;

    void parseHeader(const std::string* lines, std::size_t count);
    void parseBodies(const std::string* lines, std::size_t count);
    bool parseMultipart(const std::string* lines, std::size_t count);
    void parseSinglePart(const std::string* lines, std::size_t count);
    std::unique_ptr<TclMessageBody> createBody(std::string_view contentType,
                                               std::string_view disposition) const;
    std::unique_ptr<TclMessageBody> createSingleBody() const;
    void addData(TclMessageBody* body, std::string& pending);
    TclMailMessage& eventTarget() { return *eventTarget_; }

    void buildHeader(Lines& lines);
    void buildBodies(Lines& lines);
    void assignContentType(Lines& lines) const;
    TclEncodeMethod singlePartEncoding() const;

    bool parsing_ = false;
    int depth_ = 0;
    TclMailMessage* eventTarget_ = this;
    std::size_t linesFieldPosition_ = 0;
    std::optional<Lines> headerSource_, bodiesSource_, messageSource_;
};

const char* EncodingName(TclEncodeMethod method);  // "7bit", "quoted-printable", ...
// A Content-Transfer-Encoding value: quoted-printable or base64, else none.
TclEncodeMethod TransferEncodingOf(std::string_view value);
// "Name: value" of every header field whose lower-case name is not known,
// each with its own unfolded value.
Lines UnknownFields(const std::string* lines, std::size_t count, const HeaderFieldIndex& index,
                    const std::vector<std::string>& known);
const char* PriorityName(TclMessagePriority priority);  // "mpLow", ...
const char* MessageFormatName(TclMessageFormat format);  // "mfNone", ...

}  // namespace brimwell
