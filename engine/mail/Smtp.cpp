/*
 * Runs one SMTP session over the base TCP command client. Open connects with TLS from the start or
 * not, based on UseTLS and the port. The openSession override then waits for the 220 greeting,
 * sends EHLO or HELO, upgrades with STARTTLS and greets again when called for, and logs on.
 * readExtensions fills extensions_ and authMechanisms_ from the EHLO reply, and logOn chooses its
 * mechanism from them. Send adds the Message-ID and X-Mailer headers and drops Bcc, then issues
 * MAIL FROM, one RCPT TO per recipient and DATA, sends the message in dot-stuffed batches, and
 * ends it with a lone dot.
 */
#include "mail/Smtp.h"

#include "common/DateTime.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "mail/Addresses.h"
#include "mail/Digest.h"
#include "mail/Encoder.h"
#include "mail/Sasl.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace brimwell {
namespace {

// Shared by every client in the process and atomic, so concurrent message IDs get distinct counter
// values.
std::atomic<unsigned> messageIdCounter{0};

std::string hexAtLeast(unsigned long value, int digits)
{
    char buf[32];
    // Pads to at least the given number of uppercase hex digits but never truncates: (5, 2) gives
    // "05", and (0x1234, 3) gives "1234".
    std::snprintf(buf, sizeof buf, "%0*lX", digits, value);
    return buf;
}

std::string bareAddress(const std::string& text)
{
    std::string name, address;
    GetEmailAddressParts(text, name, address);
    return address;
}

}  // namespace

TclSmtp::~TclSmtp() = default;

std::string LocalHostName()
{
    // The buffer is zeroed and gethostname may fill only 256 bytes, so the last byte always stays
    // a terminator.
    char name[257] = {};
    if (::gethostname(name, 256) != 0)
        return {};
    return name;
}

int TclSmtp::ReplyCodeOf(const std::string& line)
{
    // "250-SIZE" gives 0, so the caller keeps reading; "250 OK" falls through and gives 250.
    if (line.size() >= 4 && line.find('-') == 3)
        return 0;  // a continuation line: read on
    return line.size() >= 3 ? ParseInt32Or(line.substr(0, 3), 0) : 0;
}

std::string TclSmtp::GenerateMessageID()
{
    const unsigned counter = ++messageIdCounter;
    // Only the low 32 bits are kept, so the value fits the 8 hex digits it is padded to.
    const auto ticks = static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count()
        & 0xFFFFFFFF);
    const DateTimeParts now = DecodeDateTime(NowDateTime());
    std::string stamp;
    // Six fields of at least two hex digits each; a millisecond above 255 takes three digits,
    // which is why the stamp is cut to its first 12 characters.
    for (int part : {now.month, now.day, now.hour, now.minute, now.second, now.millisecond})
        stamp += hexAtLeast(static_cast<unsigned long>(part), 2);
    return "<" + hexAtLeast(ticks, 8) + stamp.substr(0, 12) + hexAtLeast(counter, 3) + hexAtLeast(2ul * counter, 3)
           + "@" + LocalHostName() + ">";
}

// With automatic TLS, the plain SMTP port and the submission port (587)
// start TLS with STARTTLS, as submission servers require; every other port
// (465 among them) speaks TLS from the start, unless its server greets in
// plain text (openConnection then goes on with STARTTLS).
bool TclSmtp::startsTlsOnPort(int port)
{
    return port == 25 || port == 587;
}

void TclSmtp::Open()
{
    if (Active())
        return;
    // With ctAutomatic, port 465 connects with TLS from the start, while ports 25 and 587 connect
    // in plain text and upgrade in openSession.
    openConnection(UseTLS == ctImplicit || (UseTLS == ctAutomatic && !startsTlsOnPort(Port)));
}

void TclSmtp::openSession()
{
    waitResponse({220});
    greet(false);
    // The greeting is repeated after STARTTLS because the server's earlier extension list no
    // longer counts once TLS is up.
    if (UseTLS == ctExplicit || (UseTLS == ctAutomatic && (startsTlsOnPort(Port) || startTlsAfterGreeting()))) {
        StartTls();
        greet(true);
    }
    // A HELO session never logs on.
    if (!UseEHLO)
        return;
    try {
        logOn();
    } catch (const EclSocketError& e) {
        // Said apart from a failure to connect or to send: the server's
        // words alone do not tell the user which step went wrong.
        throw EclSocketError("SMTP logon failed: " + std::string(e.what()), e.ErrorCode());
    }
}

void TclSmtp::StartTls()
{
    sendCommand("STARTTLS", {220});
    startTls();
}

void TclSmtp::greet(bool again)
{
    const std::string host = LocalHostName();
    if (UseEHLO) {
        // The first greeting also accepts 530; the one after TLS accepts only 250.
        if (again)
            sendCommand("EHLO " + host, {250});
        else
            sendCommand("EHLO " + host, {250, 530});
        readExtensions();
    } else {
        if (again)
            sendCommand("HELO " + host, {250});
        else
            sendCommand("HELO " + host, {250, 530});
        // Clearing the lists keeps a HELO session from using extensions left over from an earlier
        // EHLO.
        extensions_.clear();
        authMechanisms_.clear();
    }
}

void TclSmtp::readExtensions()
{
    extensions_.clear();
    authMechanisms_.clear();
    // Index 0 is the greeting line; "250-PIPELINING" adds "PIPELINING".
    for (std::size_t i = 1; i < responseLines_.size(); ++i) {
        const std::string& line = responseLines_[i];
        if (line.size() >= 4 && (line[3] == '-' || line[3] == ' '))
            extensions_.push_back(line.substr(4));
    }
    for (const auto& ext : extensions_) {
        if (ext.rfind("AUTH", 0) != 0)
            continue;
        // "AUTH LOGIN PLAIN" and "AUTH=LOGIN PLAIN" alike.
        const std::string mechanisms = ext.size() > 5 ? ext.substr(5) : std::string();
        std::size_t start = 0;
        while (start < mechanisms.size()) {
            const auto blank = mechanisms.find(' ', start);
            // When no blank is found, npos takes the rest of the string; doubled blanks yield
            // empty names, which are skipped.
            const std::string m = mechanisms.substr(start, blank - start);
            if (!m.empty())
                authMechanisms_.push_back(m);
            if (blank == std::string::npos)
                break;
            start = blank + 1;
        }
        break;
    }
}

void TclSmtp::logOn()
{
    if (UseOAuth2) {
        logOnOAuth2();
        return;
    }
    // With neither a user name nor a password, no AUTH is sent at all.
    if (UserName.empty() && Password.empty())
        return;
    auto offers = [&](const char* mechanism) {
        for (const auto& m : authMechanisms_)
            if (AnsiUpperCase(m) == mechanism)
                return true;
        return false;
    };
    if (UseSPA && offers("NTLM")) {
        sendCommand("AUTH NTLM", {334});
        exchangeNtlmTokens(334, 235, 4);
        return;
    }
    if (UseSPA && offers("CRAM-MD5")) {
        sendCommand("AUTH CRAM-MD5", {334});
        // The response is base64 of the user name, a blank, and an HMAC-MD5 hex digest built from
        // the password and the server's challenge.
        sendCommand(Base64Line(UserName + " " + HmacMd5Hex(Password, challengeFrom(4))), {235}, "***");
        return;
    }
    // Everything else logs on with LOGIN, even a server that offers only PLAIN.
    sendCommand("AUTH LOGIN", {334});
    sendCommand(Base64Line(UserName), {334});
    sendCommand(Base64Line(Password), {235}, "***");
}

// RFC 4954's AUTH with the token as initial response, in a mechanism the
// EHLO reply announced.
void TclSmtp::logOnOAuth2()
{
    const std::string mechanism = ChooseOAuthMechanism(authMechanisms_);
    if (mechanism.empty())
        throw EclSocketError(kNoOAuthMechanism, -1);
    const std::string response = mechanism == kOAuthBearer ? OAuthBearerResponse(UserName, Server, Port, AccessToken)
                                                           : Xoauth2Response(UserName, AccessToken);
    // A 235 means success with the initial response; a 334 carries the refusal reasons as a
    // challenge.
    sendCommand("AUTH " + mechanism + " " + Base64Line(response), {235, 334}, "AUTH " + mechanism + " ***");
    if (lastResponseCode_ == 235)
        return;
    // Refused: the reasons come as a challenge, answered before the 535.
    const std::string why = OAuthChallengeText(challengeFrom(4));
    try {
        // Any failure here is rethrown with the challenge's reasons appended to the server's text.
        sendCommand(Base64Line(OAuthErrorAnswer(mechanism)), {235});
    } catch (const EclSocketError& e) {
        throw EclSocketError(std::string(e.what()) + " (" + why + ")", e.ErrorCode());
    }
}

void TclSmtp::Send(TclMailMessage& message)
{
    // A message's From replaces MailFrom for this and later sends.
    if (!message.From.empty())
        MailFrom = message.From;
    // Bcc recipients still get an RCPT TO, though their header field is removed before DATA.
    std::vector<std::string> recipients = MailToList;
    for (const Lines* list : {&message.ToList, &message.CCList, &message.BCCList})
        recipients.insert(recipients.end(), list->begin(), list->end());

    Send(message.MessageSource(), recipients);
}

void TclSmtp::Send(Lines& lines, const std::vector<std::string>& recipients)
{
    if (!MailAgent.empty())
        InsertHeaderFieldIfNeed(lines, "X-Mailer", MailAgent);
    InsertHeaderFieldIfNeed(lines, "Message-ID", GenerateMessageID());
    HeaderFieldIndex index;
    // The index is built after the header insertions, so it matches the lines that
    // RemoveHeaderField edits.
    GetHeaderFieldList(0, lines, index);
    RemoveHeaderField(lines, index, "Bcc");

    sendCommand("MAIL FROM: <" + bareAddress(MailFrom) + ">", {250});
    if (recipients.empty())
        throw EclSocketError(kRecipientListEmpty, -1);
    for (const auto& r : recipients)
        sendCommand("RCPT TO: <" + bareAddress(r) + ">", {250});
    if (lines.empty())
        throw EclSocketError(kDataListEmpty, -1);
    // Checked before DATA, so a refused message leaves the session usable.
    checkLineLengths(lines);
    sendCommand("DATA", {354});
    sendData(lines);
    sendCommand(".", {250});
}

void TclSmtp::checkLineLengths(const Lines& lines) const
{
    // The 3 bytes are CRLF plus a possible stuffing dot, the same sum sendData counts. With
    // BatchSize 1000, lines of up to 997 characters pass.
    for (const auto& line : lines)
        if (line.size() + 3 > static_cast<std::size_t>(BatchSize))
            throw EclSocketError(kDataLineTooLong, -1);
}

void TclSmtp::sendData(const Lines& lines)
{
    const auto batch = static_cast<std::size_t>(BatchSize);
    std::size_t total = 0;
    // The progress total counts each line plus its CRLF.
    for (const auto& line : lines)
        total += line.size() + 2;
    std::string buffer;
    buffer.reserve(batch);
    std::size_t done = 0;
    auto flush = [&] {
        writeRaw(buffer);
        done += buffer.size();
        buffer.clear();
        if (OnProgress)
            OnProgress(done, total);
    };
    for (const auto& line : lines) {
        // Batch 10 with 6 bytes buffered and a 3-character line (size 5) gives 11, so the buffer
        // is sent first; the length check ensures one line alone never exceeds a batch.
        const std::size_t size = line.size() + 2 + (!line.empty() && line[0] == '.' ? 1 : 0);
        if (buffer.size() + size > batch)
            flush();
        if (!line.empty() && line[0] == '.')
            buffer += '.';  // dot-stuffing
        buffer += line;
        buffer += "\r\n";
    }
    // Sends the last, partly filled batch.
    if (!buffer.empty())
        flush();
}

void TclSmtp::sendQuit()
{
    // QUIT must be answered with 221.
    sendCommand("QUIT", {221});
}

}  // namespace brimwell
