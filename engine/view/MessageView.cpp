#include "view/MessageView.h"

#include "common/Text.h"
#include "mail/MailMessage.h"
#include "view/BodyChoice.h"
#include "view/HtmlToText.h"
#include "view/Sanitise.h"
#include "view/ScreenText.h"

namespace brimwell {
namespace {

std::string screenText(const ChosenBody& chosen)
{
    return ScreenText(chosen.text, chosen.body ? std::string_view(chosen.body->CharSet) : std::string_view());
}

// The mailbox's separator line ("From sender date") is no part of the
// message. A message fetched from a server has none, and its first header
// line stays.
bool isSeparatorLine(const std::string& line)
{
    return line.starts_with("From ");
}

// A header line's name: the text up to its first colon, when neither a blank
// nor a carriage return comes before it. A folded line (leading blank) has none.
std::size_t headerNameLength(std::string_view line)
{
    const std::size_t at = line.find_first_of(": \r");
    return at != std::string_view::npos && line[at] == ':' ? at + 1 : 0;
}

}  // namespace

const char* ViewModeName(ViewMode mode)
{
    switch (mode) {
    case ViewMode::Text: return "Text";
    case ViewMode::Decode: return "Decode";
    case ViewMode::Html: return "HTML";
    case ViewMode::Raw: return "Raw";
    }
    return "";
}

MessageView::MessageView(const TempFolder& folder)
    : folder_(folder), extractor_(folder), message_(std::make_unique<TclMailMessage>())
{
    extractor_.AttachTo(*message_);
}

MessageView::~MessageView() = default;

void MessageView::Load(Lines source)
{
    extractor_.Clear();
    source_ = std::move(source);
    message_->SetMessageSource(source_);
}

void MessageView::Clear()
{
    extractor_.Clear();
    source_.clear();
    message_->Clear();
}

std::string MessageView::TextView(bool strip) const
{
    const ChosenBody chosen = ChooseTextBody(message_->Bodies);
    std::string text = screenText(chosen);
    if (chosen.isHtml && strip)
        text = HtmlToText(text, TextSet::Utf8);
    return TidyViewText(text);
}

std::optional<std::string> MessageView::HtmlView(bool blockImages, bool blockScripts) const
{
    const ChosenBody chosen = ChooseHtmlBody(message_->Bodies);
    if (!chosen.isHtml)
        return std::nullopt;
    // Made safe first, so that the message's own pictures, which loading
    // nothing from anywhere survive "Block Images" as "cid:" references,
    // are then pointed at their files.
    return ResolveInlineImages(SanitiseHtml(screenText(chosen), blockImages, blockScripts), extractor_.Records(),
                               folder_);
}

RawView MessageView::Raw() const
{
    std::string joined;
    const std::size_t first = !source_.empty() && isSeparatorLine(source_.front()) ? 1 : 0;
    for (std::size_t i = first; i < source_.size(); ++i) {
        joined += source_[i];
        joined += "\r\n";
    }
    RawView view{DisplayText(joined), {}};
    std::size_t at = 0;
    while (at < view.text.size()) {
        std::size_t end = view.text.find("\r\n", at);
        if (end == std::string::npos)
            end = view.text.size();
        const std::string_view line(view.text.data() + at, end - at);
        if (line.empty())
            break;  // the header ends here
        if (const std::size_t length = headerNameLength(line))
            view.boldNames.push_back({at, length});
        at = end + 2;
    }
    return view;
}

}  // namespace brimwell
