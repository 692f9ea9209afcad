#include "check/Engine.h"

#include "check/AcceptedCertificates.h"
#include "check/FlagScope.h"
#include "check/MailClients.h"
#include "check/StartUp.h"
#include "common/FileError.h"
#include "common/Text.h"
#include "mail/SocketError.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <clocale>
#include <cstring>

namespace brimwell {

Engine::Engine(std::filesystem::path dataDir, EngineObserver& observer)
    : dataDir_(std::move(dataDir)), archive_(dataDir_), observer_(observer), pop3_(std::make_unique<TclPop3>())
{
}

void Engine::status(const std::string& text)
{
    observer_.StatusText(text);
    observer_.Heartbeat();
}

// Every long operation starts here: with the caller's ticket or one of its
// own, or not at all. A stop asked for earlier belonged to an earlier
// operation and is forgotten.
bool Engine::admit(Operation op, Ticket& ticket)
{
    std::string why;
    if (flags_.ExitRequested)
        why = "Brimwell is closing.";
    else if (!ticket)
        ticket = gate_.Enter(op, &why);
    if (!why.empty() || !ticket || ticket->operation() != op) {
        ticket.reset();
        observer_.OperationRefused(why.empty() ? "This operation was not admitted." : why);
        return false;
    }
    stop_ = false;
    return true;
}

TclPop3& Engine::newPop3Session(bool stopInWaits)
{
    pop3_ = std::make_unique<TclPop3>();
    // The waits of a check or a fetch end at a stop; a deletion runs its
    // session to the end, since its DELEs count only at the session's end.
    pop3_->Idle = [this, stopInWaits] {
        observer_.Heartbeat();
        if (stopInWaits && stop_)
            throw OperationStopped();
    };
    return *pop3_;
}

bool Engine::StartUp()
{
    const bool loaded = LoadSettingsAndLists();
    const bool learning = OpenLearner();
    return OpenArchiveIndex() && loaded && learning;
}

bool Engine::LoadSettingsAndLists()
{
    if (!keyringChosen_) {
        keyringChosen_ = true;
        keyring_ = OpenKeyring(dataDir_, &noKeyringReason_);
    }
    std::vector<std::string> problems;
    const bool loaded = LoadStartUpData(
        dataDir_, config_, lists_,
        [&](const FileError& e) { observer_.ShowError(e.what(), kFileErrorCaption, e.detail()); }, keyring_.get(),
        &problems);
    reportSecretProblems(problems);
    return loaded;
}

bool Engine::ReloadSettingsAndLists()
{
    const int good = config_.settings.GoodTotal, junk = config_.settings.JunkTotal;
    const bool loaded = LoadSettingsAndLists();
    config_.settings.GoodTotal = good;
    config_.settings.JunkTotal = junk;
    return loaded;
}

bool Engine::OpenArchiveIndex()
{
    try {
        OpenArchive(archive_, index_);
        return true;
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
        return false;
    }
}

bool Engine::saveIndex()
{
    try {
        SaveArchiveIndex(archive_, index_);
        return true;
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
        return false;
    }
}

void Engine::SaveAtClose()
{
    if (flags_.Busy || flags_.Sending)
        return;
    try {
        SaveConfiguration();
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
    }
    saveIndex();
}

CloseAnswer Engine::RequestClose()
{
    stop_ = true;
    if (flags_.Busy || flags_.Sending)
        return CloseAnswer::Refused;
    if (!config_.settings.MinimizeOnClose || flags_.ExitRequested)
        return CloseAnswer::Close;
    return CloseAnswer::Hide;
}

void Engine::RequestExit()
{
    flags_.ExitRequested = true;
    stop_ = true;
    finishExitIfRequested();
}

// Called when an operation ends: an exit asked for meanwhile happens now.
void Engine::finishExitIfRequested()
{
    if (!flags_.ExitRequested || exitDone_ || flags_.Busy || flags_.Sending)
        return;
    exitDone_ = true;
    SaveAtClose();
    observer_.ExitReady();
}

void Engine::ApplyConfiguration(const Configuration& config)
{
    const int good = config_.settings.GoodTotal, junk = config_.settings.JunkTotal;
    config_ = config;
    config_.settings.GoodTotal = good;
    config_.settings.JunkTotal = junk;
}

void Engine::accountFailed(const std::string& account, const std::string& reason)
{
    failures_.push_back(account + ": " + reason);
    observer_.AccountFailed(account, reason);
}

void Engine::messageSkipped(const std::string& account, const std::string& reason)
{
    failures_.push_back(account + ": " + reason);
    observer_.MessageSkipped(account, reason);
}

// The status bar's text says only that something failed; what failed, and
// the servers' own words, come with it for its tool tip.
void Engine::reportFailure(const char* statusText)
{
    std::string details;
    for (const auto& line : failures_)
        details += (details.empty() ? "" : "\n") + line;
    observer_.FailureDetails(details);
    lastStatusText_ = statusText;
    observer_.StatusText(lastStatusText_);
}

bool Engine::askPassword(const std::string& what, std::string& password)
{
    const auto entered = observer_.AskPassword(what);
    if (!entered || entered->empty()) {
        observer_.ShowError(kPasswordRequired, "", "no password for " + what);
        return false;
    }
    password = *entered;  // for this connection only
    return true;
}

bool Engine::connectAccount(TclPop3& client, const TvxMailAccount& account, const std::string* password)
{
    if (stop_)
        return false;
    ConfigurePop3(client, account, caFile_);
    const bool oauth = account.SignIn == SignInKind::OAuth2;
    std::string failure;
    // An account that signs in with its provider is never asked for a password.
    if (oauth && !useAccessToken(client, account.Name, account.Name, account.OAuth, false, failure)) {
        accountFailed(account.Name, failure);
        return false;
    }
    if (!oauth && password)
        client.Password = *password;
    if (!oauth && client.Password.empty() && !askPassword(account.Name, client.Password)) {
        failures_.push_back(account.Name + ": " + kPasswordRequired);
        return false;
    }
    // The user's answer about a certificate holds for the account and
    // server until the server shows another one.
    client.OnVerifyServer = RememberingTrust(
        dataDir_, {"pop3", account.Name, client.Server, client.Port}, "Do you wish to proceed?",
        [this](const ServerCertificate& cert, const std::string& question) {
            return observer_.ConfirmServer(cert, "Verify Server", question);
        },
        [this, name = account.Name](const std::string& why) {
            messageSkipped(name, "the accepted certificate could not be remembered: " + why);
        });
    if (client.Active())
        client.Close();
    status(" Connecting to " + account.Name);
    // A token the server refuses may have ended before its time (revoked,
    // or the server's clock): one new token is tried before giving up.
    for (bool retried = false;; retried = true) {
        try {
            client.Open();
            return true;
        } catch (const OperationStopped&) {
            return false;
        } catch (const EclSocketError& e) {
            if (!oauth || retried || e.ErrorCode() != 20) {  // 20: the server said -ERR
                accountFailed(account.Name, e.what());
                return false;
            }
            if (!useAccessToken(client, account.Name, account.Name, account.OAuth, true, failure)) {
                accountFailed(account.Name, failure);
                return false;
            }
        } catch (const std::exception& e) {
            accountFailed(account.Name, e.what());
            return false;
        }
    }
}

std::string Engine::SizeText(const Lines& lines)
{
    std::size_t chars = 0;
    for (const auto& line : lines)
        chars += line.size() + 2;
    return std::to_string(std::max<std::size_t>(1, chars / 1024)) + "KB";
}

std::string Engine::SenderDisplayName(const std::string& from)
{
    const auto lt = from.find('<');
    if (lt == std::string::npos)
        return {};
    std::string name = from.substr(0, lt);
    if (name.find('"') != std::string::npos) {
        const std::string rest = name.substr(1);
        const auto quote = rest.find('"');
        name = quote == std::string::npos ? std::string() : rest.substr(0, quote);
    }
    return name;
}

std::string Engine::ShortDateText(DateTime value)
{
    const char* locale = std::setlocale(LC_TIME, nullptr);
    const DateTimeParts p = DecodeDateTime(value);
    char buf[64];
    const bool plainC = locale == nullptr || std::strcmp(locale, "POSIX") == 0 || std::strcmp(locale, "C") == 0
                        || std::strncmp(locale, "C.", 2) == 0;
    if (plainC) {  // no national format: an unambiguous one
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
        return buf;
    }
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_wday = p.dayOfWeek;
    std::strftime(buf, sizeof buf, "%x", &tm);
    return buf;
}

ClassifierInput Engine::classifierInput() const
{
    return {lists_, config_.filters, config_.accounts, config_.settings.JunkLevel, currentAccountName_,
            currentAccountAddress_, learner_.get()};
}

}  // namespace brimwell
