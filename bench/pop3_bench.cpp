// Retrieving 1,000 messages of about 20 KB each from a loopback Dovecot,
// next to Python's poplib retrieving the same messages in the same run.
// Dovecot needs root (it switches to its own users). Usage: bench_pop3 [N]
#include "Servers.h"
#include "mail/Pop3.h"
#include "support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace brimwell;

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    test::TempDir dir;
    std::vector<std::string> messages;
    for (int i = 0; i < n; ++i) {
        std::string m = "From: sender" + std::to_string(i) + "@example.org\r\nSubject: message " + std::to_string(i)
                        + "\r\n\r\n";
        // Lines are added until the message reaches 20,000 bytes; each carries the current length,
        // so no two lines match.
        while (m.size() < 20000)
            m += "A line of text of a typical length, as mail bodies have them: " + std::to_string(m.size()) + "\r\n";
        messages.push_back(m);
    }
    // One mailbox, user ann, holding every message.
    test::Dovecot server(dir.path(), {{"ann", "pw", messages}});

    // Wall-clock time, so network and server time count, as they do for poplib.
    auto timed = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::size_t bytes = 0;
    auto retrieveAll = [&] {
        TclPop3 pop3;
        pop3.Server = "127.0.0.1";
        pop3.Port = server.port();
        pop3.UserName = "ann";
        pop3.Password = "pw";
        pop3.Open();
        const int count = pop3.GetMessageCount();
        for (int i = 0; i < count; ++i) {
            pop3.Retrieve(i);
            // Each response line counts 2 more bytes for its CRLF.
            for (const auto& line : pop3.ResponseLines())
                bytes += line.size() + 2;
        }
        pop3.Close();
    };
    retrieveAll();  // the first pass has Dovecot index the mailbox: not timed
    // Only the timed pass's bytes are reported.
    bytes = 0;
    const double ours = timed(retrieveAll);
    // The script times itself from connecting to quitting and prints the seconds, so starting
    // Python is left out; poplib numbers messages from 1.
    const std::string script =
        "import poplib,time\n"
        "t=time.time(); p=poplib.POP3('127.0.0.1'," + std::to_string(server.port()) + ")\n"
        "p.user('ann'); p.pass_('pw'); n=p.stat()[0]\n"
        "for i in range(1,n+1): p.retr(i)\n"
        "p.quit(); print(time.time()-t)\n";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\"";
    double theirs = 0;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        // When no number can be read, theirs stays 0 and the poplib line is not printed.
        if (std::fscanf(p, "%lf", &theirs) != 1)
            theirs = 0;
        ::pclose(p);
    }
    std::printf("%d messages, %.1f MB\n", n, bytes / 1e6);
    std::printf("brimwell  %6.2f s  %8.0f messages/s\n", ours, n / ours);
    if (theirs > 0)
        std::printf("poplib    %6.2f s  %8.0f messages/s\n", theirs, n / theirs);
    return 0;
}
