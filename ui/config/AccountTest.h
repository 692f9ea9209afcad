#pragma once

#include "mail/CommandClient.h"
#include "mail/Transport.h"
#include "settings/Accounts.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace brimwell::ui {

// How a connection is secured, as the account test's answer says it: TLS
// from the start, TLS after STARTTLS (also when the server asked for it by
// greeting in plain text on a TLS port), or none.
QString SecuritySentence(TclTlsInUse tls);

// "Test Account": connects and logs on with an account's settings on a
// thread of its own, with a POP3 client of its own, so the window never
// waits on the server. A question about the server's certificate comes back
// to the window thread while the test thread waits for the answer.
class AccountTest : public QObject {
    Q_OBJECT
public:
    AccountTest() = default;
    ~AccountTest() override;  // cancels a test under way

    // Asked on the window thread when the certificate did not verify (and
    // is not the one accepted before for the account and server): the
    // question to show, and `answer` to call once. An answer never given
    // (the function dropped) counts as No.
    std::function<void(const ServerCertificate& cert, const std::string& question,
                       std::function<void(bool trust)> answer)>
        AskCertificate;

    // Starts a test of this account; nothing while one runs. A certificate
    // the user accepts is remembered in the data folder, as a check's is.
    void Start(const TvxMailAccount& account, const std::string& caFile, const std::filesystem::path& dataDir);
    bool Running() const { return worker_.joinable(); }
    // Ends a test under way and waits for its thread: the connection's waits
    // end at their next slice and nothing is reported.
    void Cancel();

signals:
    // The test ended: logged on (and how the connection is secured, in a
    // sentence), or the reason it could not.
    void Finished(bool connected, const QString& failure, const QString& security);

private:
    void finish(bool connected, const std::string& failure, const QString& security);

    std::thread worker_;
    // Each test's own flag: a cancelled test may still have a question or
    // its end queued for the window thread, which are then dropped.
    std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace brimwell::ui
