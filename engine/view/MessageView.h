#pragma once

#include "mail/HeaderLines.h"
#include "view/Attachments.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brimwell {

class TclMailMessage;

// The four ways the viewer shows a message, and their names in its status
// bar.
enum class ViewMode { Text, Decode, Html, Raw };
const char* ViewModeName(ViewMode mode);  // "Text", "Decode", "HTML", "Raw"

// A run of bytes in a text.
struct TextSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The Raw view: the source as stored, and the header names to show in bold
// (the name and its colon, on each line up to the first empty line).
struct RawView {
    std::string text;               // UTF-8
    std::vector<TextSpan> boldNames; // byte offsets into text
};

// One message as the viewer holds it: the source lines, the message parsed
// from them and the attachments written to the temporary folder while it was
// parsed. Every view is UTF-8, ready for a screen.
class MessageView {
public:
    explicit MessageView(const TempFolder& folder);
    ~MessageView();
    MessageView(const MessageView&) = delete;
    MessageView& operator=(const MessageView&) = delete;

    // Parses the source lines (a separator line of the mailbox first is
    // allowed) and writes the attachments out, forgetting the last message.
    void Load(Lines source);
    // Forgets the message: no source, an empty message, no attachments.
    void Clear();
    bool Empty() const { return source_.empty(); }

    const Lines& Source() const { return source_; }
    const TclMailMessage& Message() const { return *message_; }
    std::vector<AttachmentRecord> Attachments() const { return extractor_.Records(); }

    // The Text view ("Text" with the StripHTML setting, "Decode" with true):
    // the plain body, or the HTML body converted when `strip` is on.
    std::string TextView(bool strip) const;
    // The HTML view: the HTML body with its inline images resolved and made
    // safe; nothing when the message has no HTML body (the Text view without
    // stripping is shown instead).
    std::optional<std::string> HtmlView(bool blockImages, bool blockScripts) const;
    RawView Raw() const;

private:
    const TempFolder& folder_;
    AttachmentExtractor extractor_;
    Lines source_;
    std::unique_ptr<TclMailMessage> message_;
};

}  // namespace brimwell
