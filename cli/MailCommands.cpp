#include "Commands.h"
#include "Context.h"
#include "Options.h"
#include "Terminal.h"

#include "common/FileIo.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "mail/Addresses.h"
#include "mail/Pop3.h"
#include "mail/Smtp.h"

#include <iostream>
#include <iterator>

namespace brimwell::cli {

const char* const kPop3Help =
    "usage: brimwell-cli pop3 ACCOUNT (--test | --list | --uidl | --retr N)\n"
    "                    [--trust-fingerprint SHA256] [--data-dir DIR]\n"
    "\n"
    "Logs on to a configured POP3 account and\n"
    "  --test    says whether logging on works and how many messages wait\n"
    "  --list    prints each message's number and size\n"
    "  --uidl    prints each message's number and unique id\n"
    "  --retr N  prints message N as the server sends it\n"
    "A server whose certificate does not verify is refused unless\n"
    "--trust-fingerprint names its SHA-256 fingerprint.\n";

const char* const kSendHelp =
    "usage: brimwell-cli send --to ADDR [--to ADDR]... [--cc ADDR]... --subject TEXT\n"
    "                         [--attach FILE]... < body.txt\n"
    "       brimwell-cli send --file MESSAGE.eml\n"
    "  (both take --trust-fingerprint SHA256 and --data-dir DIR)\n"
    "\n"
    "Sends a message through the SMTP settings (see 'brimwell-cli smtp'): one built\n"
    "from the options with the body read from standard input, or a message file as\n"
    "it is, to its To, Cc and Bcc recipients.\n";

namespace {

std::string accountPassword(const TvxMailAccount& a)
{
    if (!a.Password.empty())
        return a.Password;
    if (auto p = ReadPassword(false, "Password for " + DisplayText(a.Name) + ": "))
        return *p;
    throw CommandError("no password is stored for the account '" + DisplayText(a.Name)
                       + "' and there is no terminal to ask for it on");
}

int reportFailure(const EclSocketError& e)
{
    std::cerr << "brimwell-cli: " << DisplayText(e.what());
    if (e.ErrorCode() > 0)
        std::cerr << " (" << e.ErrorCode() << ")";
    std::cerr << "\n";
    return 1;
}

}  // namespace

int RunPop3(const Args& args)
{
    Options o(args, {{"test", false}, {"list", false}, {"uidl", false}, {"retr", true},
                     {"trust-fingerprint", true}});
    if (o.has("help")) {
        std::cout << kPop3Help;
        return 0;
    }
    o.expectPositional(1, 1);
    const int modes = o.has("test") + o.has("list") + o.has("uidl") + o.has("retr");
    if (modes != 1)
        throw UsageError("say one of --test, --list, --uidl and --retr N");
    const Context ctx = LoadContext(o);
    const int at = ctx.config.accounts.IndexOf(StoredText(o.positional()[0]));
    if (at < 0)
        throw CommandError("there is no account named '" + o.positional()[0] + "'");
    const TvxMailAccount a = ctx.config.accounts.At(at);
    TclPop3 pop3;
    pop3.Server = a.Server;
    pop3.Port = a.Port;
    pop3.UserName = a.UserName;
    pop3.Password = accountPassword(a);
    pop3.UseTLS = a.UseTLS ? ctAutomatic : ctNone;
    pop3.UseSPA = a.UseSPA;
    pop3.OnVerifyServer = TrustHandler(o.value("trust-fingerprint"));
    try {
        pop3.Open();
        const int count = pop3.GetMessageCount();
        if (o.has("test")) {
            std::cout << "Logged on to " << DisplayText(a.Server) << ": " << count
                      << (count == 1 ? " message\n" : " messages\n");
        } else if (o.has("list")) {
            for (int i = 0; i < count; ++i)
                std::cout << i + 1 << " " << pop3.GetSize(i) << "\n";
        } else if (o.has("uidl")) {
            const auto ids = pop3.GetUIDList();
            for (std::size_t i = 0; i < ids.size(); ++i)
                std::cout << i + 1 << " " << DisplayText(ids[i]) << "\n";
        } else {
            const auto n = ParseInt32(*o.value("retr"));
            if (!n || *n < 1 || *n > count)
                throw CommandError("there is no message " + *o.value("retr") + " (the server holds "
                                   + std::to_string(count) + ")");
            pop3.Retrieve(*n - 1);
            for (const auto& line : pop3.ResponseLines())
                std::cout << line << "\r\n";
        }
        pop3.Close();
    } catch (const EclSocketError& e) {
        pop3.Close();
        return reportFailure(e);
    }
    return 0;
}

int RunSend(const Args& args)
{
    Options o(args, {{"to", true}, {"cc", true}, {"subject", true}, {"attach", true}, {"file", true},
                     {"trust-fingerprint", true}});
    if (o.has("help")) {
        std::cout << kSendHelp;
        return 0;
    }
    o.expectPositional(0, 0);
    const bool fromFile = o.has("file");
    if (fromFile == (o.has("to") || o.has("subject")))
        throw UsageError(fromFile ? "--file takes no --to or --subject" : "say --to and --subject, or --file");
    const Context ctx = LoadContext(o);
    const TvxMailAccounts& s = ctx.config.accounts;
    if (s.Server.empty())
        throw CommandError("no SMTP server is set (brimwell-cli smtp --server HOST)");

    TclMailMessage message;
    Lines fileLines;
    if (fromFile) {
        try {
            AddTextStr(fileLines, ReadFileBytes(*o.value("file")));
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        message.SetMessageSource(fileLines);
    } else {
        const std::string body(std::istreambuf_iterator<char>(std::cin), {});
        std::vector<std::string> attachments;
        for (const auto& f : o.values("attach"))
            attachments.push_back(f);
        message.BuildMessage(StoredText(body), "", attachments, {});
        message.From = GetCompleteEmailAddress(s.Name, s.Address);
        for (const auto& to : o.values("to"))
            message.ToList.push_back(StoredText(to));
        for (const auto& cc : o.values("cc"))
            message.CCList.push_back(StoredText(cc));
        message.Subject = StoredText(*o.value("subject"));
        message.Changed();
    }

    TclSmtp smtp;
    smtp.Server = s.Server;
    smtp.Port = s.Port;
    smtp.UserName = s.UseSame ? s.Username : s.AuthAcctName;
    smtp.Password = s.UseSame ? s.Password : s.AuthPassword;
    smtp.UseTLS = s.UseTLS ? ctAutomatic : ctNone;
    smtp.UseSPA = s.UseSPA;
    smtp.UseEHLO = s.Authentication;
    smtp.MailFrom = s.Address;
    smtp.OnVerifyServer = TrustHandler(o.value("trust-fingerprint"));
    try {
        smtp.Open();
        if (fromFile) {
            std::vector<std::string> recipients;
            for (const Lines* list : {&message.ToList, &message.CCList, &message.BCCList})
                recipients.insert(recipients.end(), list->begin(), list->end());
            if (!message.From.empty())
                smtp.MailFrom = message.From;
            smtp.Send(fileLines, recipients);
        } else {
            smtp.Send(message);
        }
        smtp.Close();
    } catch (const EclSocketError& e) {
        smtp.Close();
        return reportFailure(e);
    } catch (const std::exception& e) {
        smtp.Close();
        throw CommandError(e.what());  // an attachment that cannot be read
    }
    std::cout << "sent\n";
    return 0;
}

}  // namespace brimwell::cli
