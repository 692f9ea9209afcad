#include "mail/CommandClient.h"

#include "common/Text.h"
#include "mail/Digest.h"
#include "mail/Encoder.h"
#include "mail/Ntlm.h"

#include <algorithm>

namespace brimwell {

TclTcpCommandClient::~TclTcpCommandClient() = default;

void TclTcpCommandClient::openConnection(bool tlsNow)
{
    startTlsAfterGreeting_ = false;
    try {
        connectAndOpen(tlsNow);
    } catch (const EclPlainTextReply&) {
        // The box says TLS, and the port is not one where STARTTLS is the
        // rule, but the server greets in plain text there: it is a STARTTLS
        // server on an unusual port. The session goes on with STARTTLS,
        // never without TLS: a server that does not offer it fails.
        if (!tlsNow || UseTLS != ctAutomatic)
            throw;
        startTlsAfterGreeting_ = true;
        connectAndOpen(false);
    }
}

void TclTcpCommandClient::connectAndOpen(bool tlsNow)
{
    tlsInUse_ = tlsNow ? TclTlsInUse::FromTheStart : TclTlsInUse::None;
    TransportOptions options;
    options.timeoutMs = TimeOut;
    options.batchSize = BatchSize;
    options.caFile = CAFile;
    options.onVerifyServer = OnVerifyServer;
    options.idle = Idle;
    transport_ = TransportFactory ? TransportFactory(options) : CreateSocketTransport(options);
    partial_.clear();
    carried_.clear();
    try {
        transport_->Connect(Server, Port, tlsNow);
        openSession();
    } catch (...) {
        transport_->Close();  // no QUIT after a failed opening
        inCommand_ = false;
        throw;
    }
}

void TclTcpCommandClient::Close()
{
    if (Active() && !inCommand_) {
        try {
            sendQuit();
        } catch (const std::exception&) {
            // the session ends anyway (also when the wait for the reply was
            // ended by a stop)
        }
    }
    if (transport_)
        transport_->Close();
    inCommand_ = false;
}

bool TclTcpCommandClient::CloseConfirmed(std::string& why)
{
    bool confirmed = false;
    if (!Active()) {
        why = "the connection was lost before the session ended";
    } else if (inCommand_) {
        why = "the session ended in the middle of a command";
    } else {
        try {
            sendQuit();
            confirmed = true;
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    if (transport_)
        transport_->Close();
    inCommand_ = false;
    return confirmed;
}

void TclTcpCommandClient::startTls()
{
    // Nothing read before the handshake may pass for a reply after it.
    partial_.clear();
    carried_.clear();
    transport_->StartTls();
    tlsInUse_ = TclTlsInUse::StartTls;
}

void TclTcpCommandClient::writeRaw(std::string_view data)
{
    if (!Active())
        throw EclSocketError(kNotActive, -1);
    transport_->Write(data);
}

void TclTcpCommandClient::sendCommand(const std::string& command, std::initializer_list<int> accepted,
                                      const std::string& shown)
{
    if (!Active())
        throw EclSocketError(kNotActive, -1);
    inCommand_ = true;
    transport_->Write(command + "\r\n");
    if (OnSendCommand)
        OnSendCommand(shown.empty() ? command : shown);
    waitResponse(accepted);
}

// Appends what arrives to the response lines. A line is complete at CR LF,
// LF or a CR followed by something else; a CR at the very end of the data
// is held back, since its LF may come with the next read.
void TclTcpCommandClient::readMore()
{
    std::string data = transport_->Read();
    std::replace(data.begin(), data.end(), '\0', ' ');
    replyBytes_ += data.size();
    const auto allowed = std::chrono::milliseconds(TimeOut)
                         + std::chrono::milliseconds(replyBytes_ * 1000 / kMinReplyBytesPerSecond);
    if (std::chrono::steady_clock::now() - replyStart_ > allowed) {
        transport_->Close();
        throw EclSocketError(std::string(kTimeout) + ": the server's reply came too slowly (" + std::to_string(replyBytes_)
                                 + " bytes in " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                     std::chrono::steady_clock::now() - replyStart_)
                                                     .count())
                                 + " s); the connection was closed",
                             -1);
    }
    if (replyBytes_ > kMaxReplyBytes) {
        transport_->Close();
        throw EclReplyTooLong("The server's reply is longer than " + std::to_string(kMaxReplyBytes >> 20)
                                  + " MB; the connection was closed",
                              -1);
    }
    // Only the new data can hold a line end (or the CR held back before it),
    // so a long line costs one pass, not one per read.
    std::size_t searchFrom = partial_.empty() ? 0 : partial_.size() - 1;
    partial_ += data;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = FindLineBreak(partial_, std::max(start, searchFrom));
        if (end == std::string::npos)
            break;
        if (partial_[end] == '\r' && end + 1 == partial_.size())
            break;  // the LF may still come
        responseLines_.emplace_back(partial_, start, end - start);
        start = end + 1;
        if (partial_[end] == '\r' && partial_[start] == '\n')
            ++start;
    }
    partial_.erase(0, start);
}

// Lines after the end of the reply are the start of the next one (commands
// sent ahead): they wait in carried_ for it.
void TclTcpCommandClient::endReplyAt(std::size_t lines, std::size_t nextFrom)
{
    carried_.assign(std::make_move_iterator(responseLines_.begin() + static_cast<std::ptrdiff_t>(nextFrom)),
                    std::make_move_iterator(responseLines_.end()));
    responseLines_.resize(lines);
}

void TclTcpCommandClient::waitResponse(std::initializer_list<int> accepted)
{
    responseLines_.clear();
    responseLines_.swap(carried_);
    replyBytes_ = partial_.size();
    replyStart_ = std::chrono::steady_clock::now();
    const bool onlyEnd = accepted.size() == 1 && *accepted.begin() == 1;
    lastResponseCode_ = 0;
    // Lines only ever get added, so each is classified once.
    std::size_t examined = 0;
    for (;;) {
        for (; examined < responseLines_.size(); ++examined) {
            const int code = replyCode(responseLines_[examined]);
            if (code == 0)
                continue;
            lastResponseCode_ = code;
            const bool wanted = std::find(accepted.begin(), accepted.end(), code) != accepted.end();
            if (!wanted && onlyEnd)
                continue;
            endReplyAt(examined + 1, examined + 1);
            inCommand_ = false;
            if (OnReceiveResponse)
                OnReceiveResponse(responseLines_);
            if (!wanted)
                throw EclSocketError(responseText(), lastResponseCode_);
            return;
        }
        readMore();
    }
}

void TclTcpCommandClient::readMultiLine(std::size_t total)
{
    if (!responseLines_.empty())
        responseLines_.erase(responseLines_.begin());
    // Lines of this reply that arrived with its status line.
    for (auto& line : carried_)
        responseLines_.push_back(std::move(line));
    carried_.clear();
    inCommand_ = true;
    std::size_t checked = 0;  // lines already known not to be the end
    std::size_t received = 0;
    auto ended = [&] {
        for (; checked < responseLines_.size(); ++checked) {
            received += responseLines_[checked].size() + 2;
            if (responseLines_[checked] == ".")
                return true;
        }
        return false;
    };
    while (!ended()) {
        readMore();
        if (OnProgress)
            OnProgress(received, total);
    }
    endReplyAt(checked, checked + 1);  // without the "."
    inCommand_ = false;
    for (auto& line : responseLines_)
        if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
            line.erase(0, 1);
    if (OnProgress)
        OnProgress(received, total);
    if (OnReceiveResponse)
        OnReceiveResponse(responseLines_);
}

std::string TclTcpCommandClient::responseText() const
{
    std::string text;
    for (std::size_t i = 0; i < responseLines_.size(); ++i) {
        if (i)
            text += "\r\n";
        text += responseLines_[i];
    }
    return Trim(text);
}

std::string TclTcpCommandClient::challengeFrom(std::size_t skip) const
{
    const std::string text = responseText();
    try {
        return DecodeBase64(text.size() > skip ? Trim(text.substr(skip)) : std::string());
    } catch (const EclEncoderError&) {
        throw EclSocketError("The server's challenge is not base64: " + text, -1);
    }
}

void TclTcpCommandClient::exchangeNtlmTokens(int continueCode, int finalCode, std::size_t challengeSkip)
{
    NtlmLogon logon(UserName, Password);
    std::string serverChallenge;
    for (;;) {
        const std::string token = logon.NextToken(serverChallenge);
        if (!logon.Continues()) {
            if (!token.empty())
                sendCommand(Base64Line(token), {finalCode}, "***");
            return;
        }
        sendCommand(Base64Line(token), {continueCode});
        serverChallenge = challengeFrom(challengeSkip);
    }
}

}  // namespace brimwell
