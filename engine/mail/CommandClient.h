#pragma once

#include "mail/HeaderLines.h"
#include "mail/SocketError.h"
#include "mail/Transport.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace brimwell {

enum TclClientTlsMode { ctNone, ctAutomatic, ctImplicit, ctExplicit };

// How an open connection is secured.
enum class TclTlsInUse {
    None,
    FromTheStart,  // TLS at once on connecting
    StartTls,      // TLS after the plain greeting (STARTTLS, POP3's STLS)
};

// The line-oriented command layer shared by POP3 and SMTP: commands out,
// reply lines in, classified by the protocol's reply codes.
class TclTcpCommandClient {
public:
    TclTcpCommandClient() = default;
    TclTcpCommandClient(TclTcpCommandClient&&) = default;
    TclTcpCommandClient& operator=(TclTcpCommandClient&&) = default;
    virtual ~TclTcpCommandClient();

    std::string Server;
    int Port = 0;
    std::string UserName;
    std::string Password;
    TclClientTlsMode UseTLS = ctNone;
    bool UseSPA = false;
    int TimeOut = 60000;
    int BatchSize = 8192;
    std::string CAFile;  // trusted certificates besides the system's
    // Log on with this OAuth 2.0 access token (XOAUTH2 or OAUTHBEARER, as
    // the server announces them) instead of the password. A server that
    // announces neither is refused: the password is never sent instead.
    bool UseOAuth2 = false;
    std::string AccessToken;

    VerifyServerHandler OnVerifyServer;
    IdleHook Idle;
    // The command text as sent, with passwords and secrets shown as "***".
    std::function<void(const std::string& text)> OnSendCommand;
    std::function<void(const Lines& lines)> OnReceiveResponse;
    std::function<void(std::size_t done, std::size_t total)> OnProgress;

    bool Active() const { return transport_ && transport_->Active(); }
    TclTlsInUse TlsInUse() const { return tlsInUse_; }
    const Lines& ResponseLines() const { return responseLines_; }
    int LastResponseCode() const { return lastResponseCode_; }

    // Sends "QUIT" when a session is open and no command is in progress
    // (a failure is ignored), then closes the connection.
    void Close();
    // Ends the session as Close does, and says whether the server confirmed
    // its end (a positive reply to QUIT); `why` gets the server's words or
    // what failed otherwise. A POP3 server makes the deletions of a session
    // only in that step (RFC 1939, the UPDATE state), so its reply is the
    // one word that they were made.
    bool CloseConfirmed(std::string& why);

    // For tests: a transport other than the sockets.
    std::function<std::unique_ptr<Transport>(const TransportOptions&)> TransportFactory;

    // No reply of a real server comes near this: a longer one is an attack
    // or a fault, and is refused before it fills the memory.
    static constexpr std::size_t kMaxReplyBytes = 64u << 20;
    // The time-out counts silence only, so a server trickling a byte now and
    // then could hold a check for ever. A whole reply may take the time-out
    // plus one millisecond per byte: a link slower than about 1 KB/s all
    // through one reply is treated as a dead one.
    static constexpr std::size_t kMinReplyBytesPerSecond = 1000;

protected:
    // Connects (TLS at once when asked), then opens the session. With
    // automatic TLS, a server that answers the handshake with a plain
    // greeting is connected to again without TLS at first, for the session
    // to start it after the greeting (startTlsAfterGreeting()).
    void openConnection(bool tlsNow);
    bool startTlsAfterGreeting() const { return startTlsAfterGreeting_; }
    virtual void openSession() = 0;
    virtual void sendQuit() = 0;
    // The reply code of one line; 0 for a line that is not a status line.
    virtual int replyCode(const std::string& line) const = 0;

    // Sends a command and waits for a reply with one of the accepted codes.
    // `shown` is what OnSendCommand sees (for lines holding secrets).
    void sendCommand(const std::string& command, std::initializer_list<int> accepted,
                     const std::string& shown = {});
    void waitResponse(std::initializer_list<int> accepted);
    // Reads on after an accepted status line until a line "." has arrived,
    // then drops the status line and the ".", and undoes dot-stuffing.
    void readMultiLine(std::size_t total);
    void startTls();
    void writeRaw(std::string_view data);
    std::string responseText() const;  // every line, joined and trimmed
    // The reply text from `skip` characters on ("+ " or "334 "), trimmed and
    // base64-decoded: a SASL challenge.
    std::string challengeFrom(std::size_t skip) const;
    // The NTLM token exchange after "AUTH NTLM" was accepted: tokens go out
    // base64-encoded, each answered with `continueCode` and a challenge, the
    // last answered with `finalCode`.
    void exchangeNtlmTokens(int continueCode, int finalCode, std::size_t challengeSkip);

    Lines responseLines_;
    int lastResponseCode_ = 0;
    bool inCommand_ = false;

    // Keeps the first `lines` response lines as the reply and carries those
    // from `nextFrom` on over to the next one.
    void endReplyAt(std::size_t lines, std::size_t nextFrom);
    bool hasCarriedLines() const { return !carried_.empty(); }

private:
    void connectAndOpen(bool tlsNow);
    void readMore();

    bool startTlsAfterGreeting_ = false;
    TclTlsInUse tlsInUse_ = TclTlsInUse::None;

    std::unique_ptr<Transport> transport_;
    std::string partial_;         // an incomplete last line
    Lines carried_;               // whole lines read past the last reply
    std::size_t replyBytes_ = 0;  // bytes of the current reply
    std::chrono::steady_clock::time_point replyStart_;
};

}  // namespace brimwell
