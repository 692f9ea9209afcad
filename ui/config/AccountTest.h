#pragma once

#include "mail/Transport.h"
#include "settings/Accounts.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace brimwell::ui {

// "Test Account": connects and logs on with an account's settings on a
// thread of its own, with a POP3 client of its own, so the window never
// waits on the server. A question about the server's certificate comes back
// to the window thread while the test thread waits for the answer.
class AccountTest : public QObject {
    Q_OBJECT
public:
    AccountTest() = default;
    ~AccountTest() override;  // cancels a test under way

    // Asked on the window thread when the certificate did not verify; the
    // answer is given by calling `answer` once. An answer never given (the
    // function dropped) counts as No.
    std::function<void(const ServerCertificate& cert, std::function<void(bool trust)> answer)> AskCertificate;

    // Starts a test of this account; nothing while one runs.
    void Start(const TvxMailAccount& account, const std::string& caFile);
    bool Running() const { return worker_.joinable(); }
    // Ends a test under way and waits for its thread: the connection's waits
    // end at their next slice and nothing is reported.
    void Cancel();

signals:
    // The test ended: logged on, or the reason it could not.
    void Finished(bool connected, const QString& failure);

private:
    void finish(bool connected, const std::string& failure);

    std::thread worker_;
    // Each test's own flag: a cancelled test may still have a question or
    // its end queued for the window thread, which are then dropped.
    std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace brimwell::ui
