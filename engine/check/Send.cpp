// Sending a message through the SMTP settings, and the "_Sent" copy every
// attempt leaves in the archive.
#include "check/Engine.h"
#include "check/FlagScope.h"
#include "check/MailClients.h"

#include "common/FileError.h"
#include "mail/Addresses.h"
#include "mail/Smtp.h"
#include "store/Mailbox.h"

#include <cstdio>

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

// Connects, sends and stores the copy; fileLines, when given, go out as
// they are to the message's To, Cc and Bcc recipients.
SendResult Engine::sendPrepared(TclMailMessage& message, const Lines* fileLines, bool hasAttachments)
{
    SendResult result = SendResult::Sent;
    {
        FlagScope sending(*this, FlagScope::Sending);
        observer_.SendProgress(" Preparing to send message...", 1);
        observer_.Heartbeat();
        TclSmtp smtp;
        ConfigureSmtp(smtp, config_.accounts, caFile_);
        smtp.Idle = [this] { observer_.Heartbeat(); };
        bool serverAccepted = false;  // the user's answer holds for this attempt
        smtp.OnVerifyServer = [&](const ServerCertificate& cert, bool& verified) {
            if (verified || serverAccepted) {
                verified = serverAccepted = true;
                return;
            }
            if (observer_.ConfirmServer(cert, kSendCaption, cert.statusText + "\r\nDo you want to continue?"))
                verified = serverAccepted = true;
        };
        Lines sent = fileLines ? *fileLines : Lines{};
        std::string openFailure;
        // A password is asked for only when it would be used.
        if (config_.accounts.Authentication && smtp.Password.empty()
            && !askPassword("SMTP Account.", smtp.Password)) {
            openFailure = "no password for the SMTP account";
        } else {
            observer_.SendProgress(" Openning mail account", 2);
            observer_.Heartbeat();
            try {
                smtp.Open();
            } catch (const std::exception& e) {
                openFailure = e.what();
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
        storeSentCopy(message, sent, hasAttachments);
        observer_.SendProgress(result == SendResult::Sent ? kSentOk : kSentError, -1);
    }
    finishExitIfRequested();
    return result;
}

// The copy of an attempt: in the mailbox when ArchiveMessages is on, and a
// "_Sent" index entry always; the index is saved at once, so no appended
// text is left without an entry pointing to it.
void Engine::storeSentCopy(const TclMailMessage& message, const Lines& lines, bool hasAttachments)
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
    e.MessageID = dateTimeText(e.Received);
    e.SizeText = std::to_string(std::max<std::int32_t>(1, span.Length / 1024)) + "KB";
    e.Offset = span.Offset;
    e.Length = span.Length;
    index_.AddWorkingMessage();
    saveIndex();
}

}  // namespace brimwell
