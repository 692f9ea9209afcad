/*
 * Builds the compose window's first draft for a reply, a reply to all or a forward of a parsed
 * message. PrepareReply sets the subject; for replies it also sets the sender as To and the thread
 * ids through threadUnder. A reply to all gathers the To and CC lines, less those holding the
 * user's own addresses. Last comes the quote: the original's header lines, the date, then the body
 * from quotedBody.
 */
#include "view/Reply.h"

#include "common/Text.h"
#include "mail/HeaderLines.h"
#include "mail/MailMessage.h"
#include "view/BodyChoice.h"
#include "view/HtmlToText.h"
#include "view/ScreenText.h"

namespace brimwell {
namespace {

// A list's entries one a line, each trimmed (the parser keeps the blank
// after a comma).
std::string listText(const std::vector<std::string>& list)
{
    std::string text;
    // Entries are joined by "\n"; an empty list gives an empty text.
    for (std::size_t i = 0; i < list.size(); ++i)
        text += (i ? "\n" : "") + Trim(list[i]);
    return Trim(text);
}

std::string joinedWithCommas(const std::string& lines)
{
    std::string out;
    for (const char c : lines) {
        // "a\nb" gives "a, b".
        if (c == '\n')
            out += ", ";
        else if (c != '\r')
            out += c;
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // An empty text gives no lines. A trailing '\n' gives a last empty line: "a\n" gives "a" and
    // "".
    while (at <= text.size() && !text.empty()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The body quoted: the first HTML text converted to plain text, or else the
// last plain text met.
std::string quotedBody(const TclMailMessage& viewed)
{
    const ChosenBody chosen = ChooseHtmlBody(viewed.Bodies);
    std::string text = ScreenText(chosen.text, chosen.body ? std::string_view(chosen.body->CharSet) : std::string_view());
    if (chosen.isHtml)
        text = HtmlToText(text, TextSet::Utf8);
    std::string out;
    // Carriage returns are dropped so that the quote's lines end in "\n" alone.
    for (const char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// The thread a reply joins (RFC 5322, section 3.6.4): it answers the
// original's Message-ID, and its References are the original's References
// (or, without them, the original's In-Reply-To when that names a single
// message), then the original's Message-ID.
void threadUnder(const TclMailMessage& viewed, ReplyDraft& draft)
{
    std::string references;
    for (const std::string& part : viewed.References)
        references += part + " ";
    draft.References = MessageIds(references);
    if (draft.References.empty()) {
        HeaderFieldIndex fields;
        GetHeaderFieldList(0, viewed.RawHeaderLines, fields);
        std::vector<std::string> parents = MessageIds(GetHeaderFieldValue(viewed.RawHeaderLines, fields, "In-Reply-To"));
        // An In-Reply-To with two or more ids leaves References empty here.
        if (parents.size() == 1)
            draft.References = std::move(parents);
    }
    const std::vector<std::string> own = MessageIds(viewed.MessageID);
    // Without a Message-ID, InReplyTo stays empty and References holds only the earlier ids.
    if (!own.empty()) {
        draft.InReplyTo = own.front();
        draft.References.push_back(own.front());
    }
}

}  // namespace

ReplyDraft PrepareReply(const TclMailMessage& viewed, ReplyMode mode, const std::vector<std::string>& ownAddresses,
                        std::string_view dateText)
{
    ReplyDraft draft;
    draft.Subject = DisplayText((mode == ReplyMode::Forward ? "Fw: " : "Re: ") + viewed.Subject);
    // A forward gets neither a To nor thread ids.
    if (mode != ReplyMode::Forward) {
        draft.To = DisplayText(viewed.From);
        threadUnder(viewed, draft);
    }
    const std::string toText = listText(viewed.ToList);
    const std::string ccText = listText(viewed.CCList);
    if (mode == ReplyMode::ReplyAll) {
        std::string cc = toText;
        if (!ccText.empty())
            cc += (cc.empty() ? "" : "\n") + ccText;
        for (const std::string& line : splitLines(cc)) {
            bool own = false;
            for (const std::string& address : ownAddresses)
                own = own || (!address.empty() && line.find(address) != std::string::npos);
            // Empty lines, such as the one a trailing '\n' leaves, are skipped.
            if (!own && !line.empty())
                draft.Cc.push_back(DisplayText(line));
        }
    }
    std::string quote = "\n-------------------------- Original Message --------------------------\n";
    quote += "From: " + Trim(viewed.From) + "\n";
    quote += "To: " + joinedWithCommas(toText) + "\n";
    if (!ccText.empty())
        quote += "CC: " + joinedWithCommas(ccText) + "\n";
    quote += "Subject: " + Trim(viewed.Subject) + "\n";
    // DisplayText covers only the quoted header lines. The date and the ScreenText body are
    // appended after it.
    draft.Quote = DisplayText(quote) + "Date: " + std::string(dateText) + "\n\n" + quotedBody(viewed);
    return draft;
}

}  // namespace brimwell
