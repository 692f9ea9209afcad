#include "mail/Pop3.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "mail/Digest.h"
#include "mail/Encoder.h"
#include "mail/Sasl.h"

#include <algorithm>

namespace brimwell {
namespace {

constexpr int kOk = 10, kErr = 20, kContinue = 30, kEnd = 1;

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t blank = text.find(' ', start);
        out.push_back(text.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return out;
}

}  // namespace

TclPop3::~TclPop3() = default;

int TclPop3::ReplyCodeOf(const std::string& line)
{
    if (line.rfind("+ ", 0) == 0 || Trim(line) == "+")
        return kContinue;
    if (line.rfind("+OK", 0) == 0)
        return kOk;
    if (line.rfind("-ERR", 0) == 0)
        return kErr;
    if (line == ".")
        return kEnd;
    return 0;
}

void TclPop3::Open()
{
    if (Active())
        return;
    const bool implicit = UseTLS == ctImplicit || (UseTLS == ctAutomatic && Port != 110);
    openConnection(implicit);
}

void TclPop3::openSession()
{
    countCache_ = -1;
    pipelining_.reset();
    sizes_.clear();
    planned_.clear();
    ahead_.clear();
    waitResponse({kOk});
    const std::string greeting = responseText();
    const auto lt = greeting.find('<');
    const auto gt = lt == std::string::npos ? std::string::npos : greeting.find('>', lt);
    timeStamp_ = gt == std::string::npos ? std::string() : greeting.substr(lt, gt - lt + 1);
    if (UseTLS == ctExplicit || (UseTLS == ctAutomatic && (Port == 110 || startTlsAfterGreeting())))
        StartTls();
    try {
        logOn();
    } catch (const EclSocketError& e) {
        // Said apart from a failure to connect: the server's words alone do
        // not tell the user which step went wrong.
        throw EclSocketError("POP3 logon failed: " + std::string(e.what()), e.ErrorCode());
    }
}

void TclPop3::StartTls()
{
    sendCommand("STLS", {kOk});
    startTls();
}

void TclPop3::logOn()
{
    if (UseOAuth2) {
        logOnOAuth2();
        return;
    }
    if (UseSPA) {
        logOnSpa();
        return;
    }
    sendCommand("USER " + UserName, {kOk});
    sendCommand("PASS " + Password, {kOk}, "PASS ***");
}

void TclPop3::logOnSpa()
{
    sendCommand("AUTH", {kOk, kErr});
    bool ntlm = false, cram = false;
    if (lastResponseCode_ == kOk) {
        readMultiLine(0);
        for (const auto& line : responseLines_) {
            ntlm = ntlm || AnsiUpperCase(line) == "NTLM";
            cram = cram || AnsiUpperCase(line) == "CRAM-MD5";
        }
    }
    if (ntlm)
        logOnNtlm();
    else if (cram)
        logOnCramMd5();
    else
        logOnApop();
}

void TclPop3::logOnNtlm()
{
    sendCommand("AUTH NTLM", {kOk, kContinue});
    exchangeNtlmTokens(kContinue, kOk, 2);
}

void TclPop3::logOnCramMd5()
{
    sendCommand("AUTH CRAM-MD5", {kOk, kContinue});
    const std::string answer = UserName + " " + HmacMd5Hex(Password, challengeFrom(2));
    sendCommand(Base64Line(answer), {kOk}, "***");
}

void TclPop3::logOnApop()
{
    const std::string digest = timeStamp_.empty() ? std::string() : Md5Hex(timeStamp_ + Password);
    sendCommand("APOP " + UserName + " " + digest, {kOk}, "APOP " + UserName + " ***");
}

// RFC 5034's AUTH with the token, after CAPA's SASL line (or, from a server
// without CAPA, RFC 1734's list) showed which mechanisms the server takes.
// Tokens are longer than the 255 octets an initial response may fill, so
// the response always follows the server's empty challenge.
void TclPop3::logOnOAuth2()
{
    std::vector<std::string> offered;
    sendCommand("CAPA", {kOk, kErr});
    if (lastResponseCode_ == kOk) {
        readMultiLine(0);
        for (const auto& line : responseLines_) {
            const auto w = words(Trim(line));
            if (!w.empty() && AnsiUpperCase(w[0]) == "SASL")
                offered.assign(w.begin() + 1, w.end());
        }
    } else {
        sendCommand("AUTH", {kOk, kErr});
        if (lastResponseCode_ == kOk) {
            readMultiLine(0);
            for (const auto& line : responseLines_)
                offered.push_back(Trim(line));
        }
    }
    const std::string mechanism = ChooseOAuthMechanism(offered);
    if (mechanism.empty())
        throw EclSocketError(kNoOAuthMechanism, -1);
    const std::string response = mechanism == kOAuthBearer ? OAuthBearerResponse(UserName, Server, Port, AccessToken)
                                                           : Xoauth2Response(UserName, AccessToken);
    sendCommand("AUTH " + mechanism, {kContinue});
    sendCommand(Base64Line(response), {kOk, kContinue}, "***");
    if (lastResponseCode_ != kContinue)
        return;
    // Refused: the server's reasons come as a challenge, answered before
    // its -ERR ends the exchange.
    const std::string why = OAuthChallengeText(challengeFrom(2));
    try {
        sendCommand(Base64Line(OAuthErrorAnswer(mechanism)), {kOk});
    } catch (const EclSocketError& e) {
        throw EclSocketError(std::string(e.what()) + " (" + why + ")", e.ErrorCode());
    }
    throw EclSocketError(why, -1);
}

int TclPop3::GetMessageCount()
{
    if (countCache_ >= 0)
        return countCache_;
    sendCommand("STAT", {kOk});
    const auto w = words(responseText());
    if (w.size() != 3) {
        countCache_ = 0;  // no count given: nothing to fetch
        return countCache_;
    }
    // A count given that is not a count is the server's fault, not an empty
    // mailbox: taking it as zero would hide every message.
    const auto count = ParseInt32(w[1]);
    if (!count || *count < 0)
        throw EclSocketError("The server's reply to STAT holds no message count: " + responseText(), -1);
    countCache_ = *count;
    return countCache_;
}

int TclPop3::GetSize(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < sizes_.size() && sizes_[static_cast<std::size_t>(index)] >= 0)
        return sizes_[static_cast<std::size_t>(index)];
    command("LIST " + std::to_string(index + 1), {kOk});
    std::string text;
    for (const auto& line : responseLines_)
        text += line;
    auto blank = text.find(' ');
    std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1, 100);
    blank = rest.find(' ');
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return ParseInt32Or(rest, 0);
}

std::string TclPop3::GetUID(int index)
{
    command("UIDL " + std::to_string(index + 1), {kOk});
    const auto w = words(responseText());
    // "+OK n id". Without the id every message would share the empty one,
    // and each would pass for the first one stored.
    if (w.size() != 3)
        throw EclSocketError("The server's reply to UIDL " + std::to_string(index + 1)
                                 + " holds no unique id: " + responseText(),
                             -1);
    return w[2];
}

void TclPop3::Retrieve(int index)
{
    currentIndex_ = index;
    std::size_t total = 0;
    if (OnProgress)
        total = static_cast<std::size_t>(std::max(0, GetSize(index)));
    command("RETR " + std::to_string(index + 1), {kOk});
    readMultiLine(total);
}

void TclPop3::Retrieve(int index, TclMailMessage& message)
{
    Retrieve(index);
    message.SetMessageSource(responseLines_);
}

std::vector<TclPop3::UniqueId> TclPop3::GetUIDList()
{
    sendCommand("UIDL", {kOk});
    readMultiLine(0);
    std::vector<UniqueId> ids;
    for (const auto& line : responseLines_) {
        const auto blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        const auto number = ParseInt32(line.substr(0, blank));
        if (number && *number > 0)
            ids.push_back({*number, Trim(line.substr(blank + 1))});
    }
    return ids;
}

std::optional<std::string> TclPop3::ListedId(int index)
{
    const std::string number = std::to_string(index + 1);
    command("UIDL " + number, {kOk, kErr});
    const auto w = words(responseText());
    if (lastResponseCode_ != kOk || w.size() != 3 || w[1] != number)
        return std::nullopt;
    return w[2];
}

void TclPop3::UidsAhead(const std::vector<int>& indexes)
{
    if (indexes.size() < 2 || !Pipelining())
        return;
    for (int i : indexes)
        planned_.push_back({"UIDL " + std::to_string(i + 1), false});
}

void TclPop3::Delete(int index)
{
    command("DELE " + std::to_string(index + 1), {kOk});
    --countCache_;
}

bool TclPop3::Pipelining()
{
    if (!pipelining_) {
        bool listed = false;
        sendCommand("CAPA", {kOk, kErr});
        if (lastResponseCode_ == kOk) {
            readMultiLine(0);
            for (const auto& line : responseLines_)
                listed = listed || AnsiUpperCase(Trim(line)) == "PIPELINING";
        }
        pipelining_ = listed;
    }
    return *pipelining_;
}

void TclPop3::FetchAhead(int count, std::int64_t maxBytes)
{
    if (count < 2 || !Pipelining())
        return;  // one message has nothing to overlap with
    sendCommand("LIST", {kOk});
    readMultiLine(0);
    sizes_.assign(static_cast<std::size_t>(count), -1);  // a message not listed is asked for alone
    for (const auto& line : responseLines_) {
        const auto w = words(line);
        const auto number = w.size() == 2 ? ParseInt32(w[0]) : std::nullopt;
        const auto size = w.size() == 2 ? ParseInt32(w[1]) : std::nullopt;
        if (number && size && *number >= 1 && *number <= count && *size >= 0)
            sizes_[static_cast<std::size_t>(*number - 1)] = *size;
    }
    for (int i = 0; i < count; ++i) {
        const int size = sizes_[static_cast<std::size_t>(i)];
        if (size < 0 || size > maxBytes)
            continue;  // passed over, or its size asked for first
        planned_.push_back({"UIDL " + std::to_string(i + 1), false});
        planned_.push_back({"RETR " + std::to_string(i + 1), true});
    }
}

void TclPop3::DeleteAhead(const std::vector<int>& indexes)
{
    if (indexes.size() < 2 || !Pipelining())
        return;
    for (int i : indexes)
        planned_.push_back({"DELE " + std::to_string(i + 1), false});
}

bool TclPop3::Refused() const
{
    return Active() && !inCommand_ && lastResponseCode_ == kErr;
}

std::vector<TclPop3::DeleteReply> TclPop3::SettleDeletesAhead()
{
    planned_.clear();
    std::vector<DeleteReply> replies;
    while (!ahead_.empty()) {
        const std::string sent = ahead_.front().command;
        skipReply();
        if (sent.starts_with("DELE "))
            replies.push_back({ParseInt32Or(sent.substr(5), 0) - 1, lastResponseCode_ == kOk, responseText()});
    }
    return replies;
}

// Tops the commands out ahead up to the window, in one write.
void TclPop3::sendAhead()
{
    std::string batch;
    while (!planned_.empty() && ahead_.size() < 2 * kWindow) {
        batch += planned_.front().command + "\r\n";
        if (OnSendCommand)
            OnSendCommand(planned_.front().command);
        ahead_.push_back(std::move(planned_.front()));
        planned_.pop_front();
    }
    if (!batch.empty())
        writeRaw(batch);
}

void TclPop3::command(const std::string& text, std::initializer_list<int> accepted)
{
    if (!Active())
        throw EclSocketError(kNotActive, -1);
    // Commands planned before this one will not be asked for (a message
    // passed over); one not planned at all ends the plan, and goes out
    // alone once the replies out ahead are read.
    const auto isThis = [&](const Ahead& a) { return a.command == text; };
    if (std::none_of(ahead_.begin(), ahead_.end(), isThis))
        planned_.erase(planned_.begin(), std::find_if(planned_.begin(), planned_.end(), isThis));
    sendAhead();
    while (!ahead_.empty() && ahead_.front().command != text)
        skipReply();
    if (ahead_.empty()) {
        sendCommand(text, accepted);
        return;
    }
    ahead_.pop_front();
    inCommand_ = true;
    waitResponse(accepted);
}

void TclPop3::skipReply()
{
    const Ahead skipped = std::move(ahead_.front());
    ahead_.pop_front();
    inCommand_ = true;
    waitResponse({kOk, kErr});
    if (skipped.multiLine && lastResponseCode_ == kOk)
        readMultiLine(0);
    inCommand_ = false;
}

void TclPop3::sendQuit()
{
    // The replies still coming are read first, so the session ends in step
    // (and the deletions sent ahead take effect only when all were answered).
    planned_.clear();
    while (!ahead_.empty())
        skipReply();
    sendCommand("QUIT", {kOk});
}

}  // namespace brimwell
