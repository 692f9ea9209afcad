// Sending a message through the SMTP settings, and the "_Sent" copy every
// attempt leaves in the archive.
#include "check/AcceptedCertificates.h"
#include "check/Engine.h"
#include "check/FlagScope.h"
#include "check/MailClients.h"

#include "common/FileError.h"
#include "mail/Addresses.h"
#include "mail/SocketError.h"
#include "mail/Smtp.h"
#include "store/Mailbox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace brimwell {
namespace {

// The time of storing as text: a sent copy's id in the index.
std::string dateTimeText(DateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d:%02d", p.hour, p.minute, p.second);
    return Engine::ShortDateText(value) + time;
}

// "type/subtype" of RFC 2045 tokens: nothing that could end the field or
// add a parameter to it.
bool isMimeType(std::string_view type)
{
    const auto token = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
    };
    const std::size_t slash = type.find('/');
    return slash != std::string_view::npos && slash > 0 && slash + 1 < type.size()
           && std::all_of(type.begin(), type.begin() + static_cast<std::ptrdiff_t>(slash), token)
           && std::all_of(type.begin() + static_cast<std::ptrdiff_t>(slash) + 1, type.end(), token);
}

// The attachment parts, in the order the files were given, take the types
// the caller found for them; the others stay application/octet-stream.
void giveAttachmentTypes(TclMailMessage& message, const std::vector<std::string>& types)
{
    std::size_t k = 0;
    for (const auto& body : message.Bodies) {
        auto* attachment = dynamic_cast<TclAttachmentBody*>(body.get());
        if (!attachment)
            continue;
        if (k < types.size() && isMimeType(types[k]))
            attachment->ContentType = types[k];
        ++k;
    }
}

// A reply's In-Reply-To and References; an id that is not one alone is
// left out rather than written into the header.
void threadUnder(TclMailMessage& message, const std::string& inReplyTo, const std::vector<std::string>& references)
{
    const auto isId = [](const std::string& id) {
        const std::vector<std::string> ids = MessageIds(id);
        return ids.size() == 1 && ids.front() == id;
    };
    for (const std::string& id : references)
        if (isId(id))
            message.References.push_back(id);
    if (isId(inReplyTo))
        message.ExtraFields.push_back("In-Reply-To: " + inReplyTo);
}

// The lines of a mailbox entry as sent: without the separator line that
// starts it and the empty line that ends it.
Lines sentLinesOf(const std::string& entry)
{
    Lines lines;
    AddTextStr(lines, entry);
    if (!lines.empty() && lines.front().starts_with("From "))
        lines.erase(lines.begin());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

}  // namespace

SendResult Engine::Send(const OutgoingMessage& m, Ticket ticket)
{
    if (!admit(Operation::Send, ticket))
        return SendResult::Refused;
    TclMailMessage message;
    message.Clear();
    message.BuildMessage(m.Body, "", m.Attachments, {});
    message.From = m.From;
    message.ReplyTo = m.From;
    message.ToList = StringToEmailList(m.To);
    message.CCList = StringToEmailList(m.Cc);
    message.Subject = m.Subject;
    message.Priority = m.HighPriority ? mpHigh : mpNormal;
    if (m.ReadReceipt)
        message.ReadReceiptTo = m.From;
    giveAttachmentTypes(message, m.AttachmentTypes);
    threadUnder(message, m.InReplyTo, m.References);
    message.Changed();
    return sendPrepared(message, nullptr, !m.Attachments.empty());
}

SendResult Engine::SendFile(const Lines& lines, Ticket ticket)
{
    if (!admit(Operation::Send, ticket))
        return SendResult::Refused;
    TclMailMessage message;
    message.SetMessageSource(lines);
    return sendPrepared(message, &lines, HasAttachments(message));
}

SendResult Engine::SendAgain(const std::string& messageId, Ticket ticket)
{
    if (!admit(Operation::Send, ticket))
        return SendResult::Refused;
    std::optional<MailboxSpan> span;
    bool hasAttachments = false;
    for (const TvxMailMessage& entry : index_.FindAll(messageId)) {
        if (IsNotSent(entry) && entry.Length > 0) {
            span = MailboxSpan{entry.Offset, entry.Length};
            hasAttachments = entry.HasAttachment;
            break;
        }
    }
    if (!span) {
        observer_.OperationRefused("This message was sent already, or its text is not in the archive.");
        return SendResult::Refused;
    }
    Lines lines;
    try {
        lines = sentLinesOf(ReadEntry(archive_.mailbox, *span));
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kMailboxReadCaption, e.detail());
        return SendResult::Refused;
    }
    TclMailMessage message;
    message.SetMessageSource(lines);
    return sendPrepared(message, &lines, hasAttachments, &messageId);
}

// Connects, sends and stores the copy; fileLines, when given, go out as
// they are to the message's To, Cc and Bcc recipients.
SendResult Engine::sendPrepared(TclMailMessage& message, const Lines* fileLines, bool hasAttachments,
                                const std::string* unsentCopy)
{
    SendResult result = SendResult::Sent;
    {
        FlagScope sending(*this, FlagScope::Sending);
        observer_.SendProgress(" Preparing to send message...", 1);
        observer_.Heartbeat();
        TclSmtp smtp;
        ConfigureSmtp(smtp, config_.accounts, caFile_);
        smtp.Idle = [this] { observer_.Heartbeat(); };
        // The user's answer holds for the SMTP server until it shows
        // another certificate.
        smtp.OnVerifyServer = RememberingTrust(
            dataDir_, {"smtp", "", smtp.Server, smtp.Port}, "Do you want to continue?",
            [this](const ServerCertificate& cert, const std::string& question) {
                return observer_.ConfirmServer(cert, kSendCaption, question);
            },
            [this](const std::string& why) {
                observer_.ShowError("The accepted certificate could not be remembered.", kSendCaption, why);
            });
        Lines sent = fileLines ? *fileLines : Lines{};
        std::string openFailure;
        const bool oauth = config_.accounts.SignIn == SignInKind::OAuth2;
        // A password is asked for only when it would be used, and never for
        // a server the account signs in to with its provider.
        if (oauth) {
            if (!useAccessToken(smtp, "SMTP Account.", "", config_.accounts.OAuth, false, openFailure)
                && openFailure.empty())
                openFailure = "no access token for the SMTP account";
        } else if (config_.accounts.Authentication && smtp.Password.empty()
                   && !askPassword("SMTP Account.", smtp.Password)) {
            openFailure = "no password for the SMTP account";
        }
        if (openFailure.empty()) {
            observer_.SendProgress(" Openning mail account", 2);
            observer_.Heartbeat();
            // A refused token may have ended before its time: one new one is tried.
            for (bool retried = false;; retried = true) {
                try {
                    smtp.Open();
                } catch (const EclSocketError& e) {
                    openFailure = e.what();
                    if (oauth && !retried && e.ErrorCode() == 535) {
                        std::string refreshFailure;
                        if (useAccessToken(smtp, "SMTP Account.", "", config_.accounts.OAuth, true, refreshFailure)) {
                            openFailure.clear();
                            continue;
                        }
                        if (!refreshFailure.empty())
                            openFailure = refreshFailure;
                    }
                } catch (const std::exception& e) {
                    openFailure = e.what();
                }
                break;
            }
        }
        if (!openFailure.empty()) {
            observer_.ShowError(kSmtpOpenError, kSendCaption, openFailure);
            result = SendResult::OpenFailed;
        } else {
            observer_.SendProgress(" Sending message...", 3);
            observer_.Heartbeat();
            try {
                if (fileLines) {
                    std::vector<std::string> recipients;
                    for (const Lines* list : {&message.ToList, &message.CCList, &message.BCCList})
                        recipients.insert(recipients.end(), list->begin(), list->end());
                    if (!message.From.empty())
                        smtp.MailFrom = message.From;
                    smtp.Send(sent, recipients);
                } else {
                    smtp.Send(message);
                }
            } catch (const std::exception& e) {
                observer_.ShowError(kSendError + std::to_string(smtp.LastResponseCode()), kSendCaption, e.what());
                result = SendResult::SendFailed;
            }
        }
        if (smtp.Active())
            smtp.Close();
        observer_.SendProgress(result == SendResult::Sent ? kSentOk : kSentError, 4);
        observer_.Heartbeat();
        if (!fileLines) {
            try {
                sent = message.MessageSource();
            } catch (const std::exception&) {
                // An attachment that cannot be read: the copy holds no text.
            }
        }
        if (!unsentCopy) {
            storeSentCopy(message, sent, hasAttachments, result == SendResult::Sent);
        } else if (result == SendResult::Sent) {
            // The copy as it went out takes the unsent one's place; another
            // failure leaves the unsent copy as the only one.
            for (TvxMailMessage* entry : index_.EditAll(*unsentCopy))
                if (IsNotSent(*entry))
                    entry->Status = kStatusDelete;
            storeSentCopy(message, sent, hasAttachments, true);
        }
        observer_.SendProgress(result == SendResult::Sent ? kSentOk : kSentError, -1);
    }
    finishExitIfRequested();
    return result;
}

// The copy of an attempt: in the mailbox when ArchiveMessages is on, and a
// "_Sent" index entry always, marked when the attempt failed; the index is
// saved at once, so no appended text is left without an entry pointing to
// it.
void Engine::storeSentCopy(const TclMailMessage& message, const Lines& lines, bool hasAttachments, bool sent)
{
    std::string name, address;
    if (!GetEmailAddressParts(message.From, name, address)) {
        name.clear();
        address = message.From;
    }
    MailboxSpan span;
    if (config_.settings.ArchiveMessages && !lines.empty()) {
        try {
            span = AppendArchiveEntry(archive_, index_, address, lines, NowDateTime());
        } catch (const FileError& e) {
            observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
        }
    }
    index_.ResetWorkingMessage();
    TvxMailMessage& e = index_.Working;
    e.Account = config_.accounts.Count() > 0 ? config_.accounts.At(0).Name : std::string();
    e.DateText = ShortDateText(message.Date);
    e.FromName = name;
    e.FullFrom = message.From;
    e.Subject = message.Subject;
    e.ToList = ToListText(message.ToList);
    e.Priority = message.Priority;
    e.Date = message.Date;
    e.HasAttachment = hasAttachments;
    e.StatusCode = kCleanUnread;
    e.Status = kStatusSent;
    e.NotSent = sent ? 0 : kNotSentMark;
    e.MessageID = dateTimeText(e.Received);
    e.SizeText = std::to_string(std::max<std::int32_t>(1, span.Length / 1024)) + "KB";
    e.Offset = span.Offset;
    e.Length = span.Length;
    index_.AddWorkingMessage();
    saveIndex();
}

}  // namespace brimwell
