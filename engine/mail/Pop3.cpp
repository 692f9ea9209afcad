#include "mail/Pop3.h"

#include "common/Numbers.h"
#include "common/Text.h"
#include "mail/Digest.h"
#include "mail/Encoder.h"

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
    waitResponse({kOk});
    const std::string greeting = responseText();
    const auto lt = greeting.find('<');
    const auto gt = lt == std::string::npos ? std::string::npos : greeting.find('>', lt);
    timeStamp_ = gt == std::string::npos ? std::string() : greeting.substr(lt, gt - lt + 1);
    if (UseTLS == ctExplicit || (UseTLS == ctAutomatic && Port == 110))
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
    sendCommand("LIST " + std::to_string(index + 1), {kOk});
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
    sendCommand("UIDL " + std::to_string(index + 1), {kOk});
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
    sendCommand("RETR " + std::to_string(index + 1), {kOk});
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

void TclPop3::Delete(int index)
{
    sendCommand("DELE " + std::to_string(index + 1), {kOk});
    --countCache_;
}

void TclPop3::sendQuit()
{
    sendCommand("QUIT", {kOk});
}

}  // namespace brimwell
