#pragma once

#include "brimwell/Version.h"
#include "mail/CommandClient.h"
#include "mail/MailMessage.h"

#include <string>
#include <vector>

namespace brimwell {

inline constexpr const char* kRecipientListEmpty = "The recipient list is empty";
inline constexpr const char* kDataListEmpty = "The data list is empty";
inline constexpr const char* kDataLineTooLong = "The data line length must be lower or equal to BatchSize";

// The SMTP client (RFC 5321, STARTTLS, AUTH LOGIN, CRAM-MD5 and NTLM). One
// message per Send.
class TclSmtp : public TclTcpCommandClient {
public:
    TclSmtp() { Port = 25; }
    static bool startsTlsOnPort(int port);
    TclSmtp(TclSmtp&&) = default;
    ~TclSmtp() override;

    bool UseEHLO = true;
    std::string MailAgent = kNameAndVersion;
    std::string MailFrom;
    std::vector<std::string> MailToList;

    // Connects, greets the server (EHLO or HELO), upgrades to TLS when
    // asked, and logs on (EHLO only).
    void Open();
    // Sends a message: its cached MessageSource gets X-Mailer and Message-ID
    // when missing and loses its Bcc field, then goes out as DATA.
    void Send(TclMailMessage& message);
    // Sends ready lines (a message file as it is) from MailFrom to exactly
    // these recipients, with the same header changes made in place.
    void Send(Lines& lines, const std::vector<std::string>& recipients);
    void StartTls();

    const std::vector<std::string>& Extensions() const { return extensions_; }
    const std::vector<std::string>& AuthMechanisms() const { return authMechanisms_; }

    // "<...@host>": unique within the process and the moment.
    static std::string GenerateMessageID();
    static int ReplyCodeOf(const std::string& line);

protected:
    void openSession() override;
    void sendQuit() override;
    int replyCode(const std::string& line) const override { return ReplyCodeOf(line); }

private:
    void greet(bool again);
    void readExtensions();
    void logOn();
    void logOnOAuth2();
    void checkLineLengths(const Lines& lines) const;
    void sendData(const Lines& lines);

    std::vector<std::string> extensions_;
    std::vector<std::string> authMechanisms_;
};

// The local host's name as gethostname() gives it (empty on failure).
std::string LocalHostName();

}  // namespace brimwell
