// A whole check of N (1,000) messages of about 20 KB from a loopback Dovecot,
// with classification and storing, next to downloading the same messages with
// Python's poplib; then the same check against an archive of 200,000 index
// entries. Dovecot needs root. Usage: bench_check [N]
#include "Servers.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace brimwell;

namespace {

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double checkOnce(const test::Dovecot& server, std::size_t archived)
{
    test::TempDir data;
    QuietObserver quiet;
    Engine engine(data.path(), quiet);
    engine.StartUp();
    Configuration config = engine.config();
    config.accounts.ResetWorking();
    config.accounts.Working.Name = "Bench";
    config.accounts.Working.Server = "127.0.0.1";
    config.accounts.Working.Port = server.port();
    config.accounts.Working.UserName = "ann";
    config.accounts.Working.Password = "pw";
    config.accounts.AddWorking();
    engine.ApplyConfiguration(config);
    TvxMailMessages& index = EngineTestAccess::Index(engine);
    for (std::size_t i = 0; i < archived; ++i) {
        index.ResetWorkingMessage(46000);
        index.Working.MessageID = "old-" + std::to_string(i);
        index.Working.Subject = "an old message";
        index.AddWorkingMessage();
    }
    return seconds([&] { engine.CheckMail(); });
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    test::TempDir dir;
    std::vector<std::string> messages;
    for (int i = 0; i < n; ++i) {
        std::string m = "From: Sender " + std::to_string(i) + " <sender" + std::to_string(i % 37)
                        + "@example.net>\r\nTo: ann@example.org\r\nSubject: Report number " + std::to_string(i)
                        + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
        while (m.size() < 20000)
            m += "The quarterly figures are attached below, with notes on item " + std::to_string(m.size()) + ".\r\n";
        messages.push_back(m);
    }
    test::Dovecot server(dir.path(), {{"ann", "pw", messages}});
    checkOnce(server, 0);  // Dovecot indexes the mailbox on first use: not timed

    const std::string script = "import poplib,time\n"
                               "t=time.time(); p=poplib.POP3('127.0.0.1'," + std::to_string(server.port()) + ")\n"
                               "p.user('ann'); p.pass_('pw'); n=p.stat()[0]\n"
                               "for i in range(1,n+1): p.uidl(i); p.retr(i)\n"
                               "p.quit(); print(time.time()-t)\n";
    double download = 0;
    if (FILE* p = ::popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r")) {
        if (std::fscanf(p, "%lf", &download) != 1)
            download = 0;
        ::pclose(p);
    }
    const double fresh = checkOnce(server, 0);
    const double big = checkOnce(server, 200000);
    std::printf("%d messages of about 20 KB\n", n);
    std::printf("poplib download (UIDL + RETR)   %6.2f s\n", download);
    std::printf("check, empty archive            %6.2f s   (%.2f x the download)\n", fresh, fresh / download);
    std::printf("check, 200,000 archived entries %6.2f s   (%.2f x the empty-archive check)\n", big, big / fresh);
    return 0;
}
