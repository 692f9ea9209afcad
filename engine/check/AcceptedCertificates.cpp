#include "check/AcceptedCertificates.h"

#include "common/FileIo.h"
#include "common/Text.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace brimwell {
namespace {

// The desktop program asks on two threads (a check, and the configuration
// dialog's account test); each change of the file reads it, adds and writes
// it under this lock, so neither answer is lost.
std::mutex gFileLock;

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '%': out += "%25"; break;
        case '\t': out += "%09"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Host names are compared without regard to case, as DNS does; the other
// fields as typed.
std::string keyOf(const TrustedServer& s)
{
    std::string host = s.host;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return escaped(s.protocol) + "\t" + escaped(s.account) + "\t" + escaped(host) + "\t" + std::to_string(s.port);
}

// Fingerprints compare by their hexadecimal digits alone.
std::string digitsOf(const std::string& sha256)
{
    std::string out;
    for (char c : sha256)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

struct Entry {
    std::string key, sha256;
};

std::vector<Entry> readEntries(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {};
    std::vector<Entry> entries;
    for (const std::string& line : SplitLines(ReadFileBytes(path))) {
        const auto last = line.rfind('\t');
        if (last == std::string::npos || std::count(line.begin(), line.end(), '\t') != 4)
            continue;  // not a line of ours: left out when the file is written again
        entries.push_back({line.substr(0, last), unescaped(line.substr(last + 1))});
    }
    return entries;
}

}  // namespace

AcceptedCertificates::AcceptedCertificates(const std::filesystem::path& dataDir)
    : path_(dataDir / kAcceptedCertificatesFileName)
{
}

std::optional<std::string> AcceptedCertificates::Find(const TrustedServer& server) const
{
    try {
        const std::string key = keyOf(server);
        for (const Entry& e : readEntries(path_))
            if (e.key == key)
                return e.sha256;
    } catch (const std::exception&) {
        // unreadable: as if nothing was accepted, so the user is asked
    }
    return std::nullopt;
}

void AcceptedCertificates::Remember(const TrustedServer& server, const std::string& sha256) const
{
    const std::lock_guard<std::mutex> lock(gFileLock);
    std::vector<Entry> entries;
    try {
        entries = readEntries(path_);
    } catch (const std::exception&) {
        // an unreadable file is replaced by what can be known now
    }
    const std::string key = keyOf(server);
    std::erase_if(entries, [&](const Entry& e) { return e.key == key; });
    entries.push_back({key, sha256});
    std::string text;
    for (const Entry& e : entries)
        text += e.key + "\t" + escaped(e.sha256) + "\n";
    WriteFileAtomically(path_, text);
}

VerifyServerHandler RememberingTrust(const std::filesystem::path& dataDir, TrustedServer server, std::string proceed,
                                     AskAboutCertificate ask, std::function<void(const std::string&)> storeFailed)
{
    return [store = AcceptedCertificates(dataDir), server = std::move(server), proceed = std::move(proceed),
            ask = std::move(ask), storeFailed = std::move(storeFailed)](const ServerCertificate& cert, bool& verified) {
        if (verified)
            return;
        const auto before = store.Find(server);
        if (before && !cert.sha256.empty() && digitsOf(*before) == digitsOf(cert.sha256)) {
            verified = true;
            return;
        }
        const std::string question =
            (before ? std::string(kCertificateChanged) + "\r\n" : std::string()) + cert.statusText + "\r\n" + proceed;
        if (!ask(cert, question))
            return;
        verified = true;
        if (cert.sha256.empty())
            return;  // nothing to know it by again
        try {
            store.Remember(server, cert.sha256);
        } catch (const std::exception& e) {
            if (storeFailed)
                storeFailed(e.what());
        }
    };
}

}  // namespace brimwell
