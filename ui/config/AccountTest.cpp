#include "config/AccountTest.h"

#include "app/ScreenText.h"
#include "check/AcceptedCertificates.h"
#include "check/MailClients.h"
#include "mail/Pop3.h"
#include "mail/SocketError.h"
#include "oauth/Providers.h"
#include "oauth/TokenEndpoint.h"

#include <chrono>
#include <future>

namespace brimwell::ui {

namespace {

// How often a wait for the user's answer looks whether the test was cancelled.
constexpr std::chrono::milliseconds kAnswerSlice{50};

// Ends the client's waits from inside: the transport calls the idle hook
// between its short waits, and the error unwinds the call as a failed
// connection would (closing the client ignores it too).
[[noreturn]] void throwCancelled()
{
    throw EclSocketError("The account test was cancelled", -1);
}

std::string accessToken(const OAuthSettings& oauth, const IdleHook& idle)
{
    const OAuthClient client = ResolveOAuthClient(oauth);
    if (oauth.RefreshToken.empty())
        throw std::runtime_error("Not signed in with " + client.title + ": choose \"Sign in...\" first.");
    return RefreshAccessToken(client, oauth.RefreshToken, idle).accessToken;
}

}  // namespace

AccountTest::~AccountTest()
{
    Cancel();
}

void AccountTest::Start(const TvxMailAccount& account, const std::string& caFile, const std::filesystem::path& dataDir)
{
    if (Running())
        return;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    worker_ = std::thread([this, stop, account, caFile, dataDir] {
        TclPop3 pop3;
        ConfigurePop3(pop3, account, caFile);
        pop3.Idle = [stop] {
            if (*stop)
                throwCancelled();
        };
        const auto askOnWindow = [this, stop](const ServerCertificate& cert, const std::string& question) {
            auto answer = std::make_shared<std::promise<bool>>();
            std::future<bool> reply = answer->get_future();
            QMetaObject::invokeMethod(
                this,
                [this, stop, cert, question, answer] {
                    if (*stop || !AskCertificate)
                        return;  // the promise goes unanswered: No
                    AskCertificate(cert, question, [answer](bool trust) {
                        try {
                            answer->set_value(trust);
                        } catch (const std::future_error&) {
                            // answered already
                        }
                    });
                },
                Qt::QueuedConnection);
            while (reply.wait_for(kAnswerSlice) != std::future_status::ready)
                if (*stop)
                    throwCancelled();
            try {
                return reply.get();
            } catch (const std::future_error&) {
                return false;  // the question went away unanswered
            }
        };
        pop3.OnVerifyServer = RememberingTrust(dataDir, {"pop3", account.Name, pop3.Server, pop3.Port},
                                               "Do you wish to proceed?", askOnWindow);
        bool connected = false;
        std::string failure;
        QString security;
        try {
            // An account that signs in with its provider is tested with an
            // access token got with its grant, never with a password.
            if (account.SignIn == SignInKind::OAuth2) {
                pop3.Password.clear();
                pop3.AccessToken = accessToken(account.OAuth, pop3.Idle);
            }
            pop3.Open();
            connected = pop3.Active();
            security = SecuritySentence(pop3.TlsInUse());
        } catch (const OAuthRefused& e) {
            failure = "The provider refused the sign-in: " + std::string(e.what()) + ". Sign in again.";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        pop3.Close();
        if (*stop)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, stop, connected, failure, security] {
                if (!*stop)
                    finish(connected, failure, security);
            },
            Qt::QueuedConnection);
    });
}

void AccountTest::Cancel()
{
    if (stop_)
        *stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

void AccountTest::finish(bool connected, const std::string& failure, const QString& security)
{
    // The thread posted this as its last step.
    if (worker_.joinable())
        worker_.join();
    emit Finished(connected, ToScreen(failure), security);
}

QString SecuritySentence(TclTlsInUse tls)
{
    switch (tls) {
    case TclTlsInUse::FromTheStart: return QStringLiteral("The connection uses TLS from the start.");
    case TclTlsInUse::StartTls: return QStringLiteral("The connection uses TLS after STARTTLS.");
    case TclTlsInUse::None: break;
    }
    return QStringLiteral("The connection is not encrypted.");
}

}  // namespace brimwell::ui
