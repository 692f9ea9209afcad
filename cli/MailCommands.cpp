/*
 * Implements the pop3 and send commands. RunPop3 looks up a configured account, fills a TclPop3
 * from it and supplies a password or an OAuth2 access token. It then performs exactly one of test,
 * list, uidl or retrieve, and closes the session both on success and on a socket error. RunSend
 * checks its options and recipients, then starts the engine with write access. It either sends a
 * message file as is or builds an OutgoingMessage from the options and standard input, and the
 * observer reports send failures. Both take trusted certificate fingerprints from
 * --trust-fingerprint.
 */
#include "Commands.h"
#include "Table.h"
#include "Context.h"
#include "Options.h"
#include "SignIn.h"
#include "Terminal.h"
#include "TerminalObserver.h"

#include "check/Engine.h"
#include "check/MailClients.h"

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
    "--trust-fingerprint names its SHA-256 fingerprint.\n"
    "\n"
    "example: brimwell-cli pop3 Home --retr 1 > first.eml\n";

const char* const kSendHelp =
    "usage: brimwell-cli send --to ADDR [--to ADDR]... [--cc ADDR]... [--subject TEXT]\n"
    "                         [--attach FILE]... < body.txt\n"
    "       brimwell-cli send --file MESSAGE.eml\n"
    "  (both take --trust-fingerprint SHA256 and --data-dir DIR)\n"
    "\n"
    "Sends a message through the SMTP settings (see 'brimwell-cli smtp'): one built\n"
    "from the options with the body read from standard input, or a message file as\n"
    "it is, to its To, Cc and Bcc recipients.\n"
    "\n"
    "example: brimwell-cli send --to bob@example.org --subject \"Minutes\" --attach minutes.pdf < note.txt\n";

namespace {

// Uses the stored password when there is one, otherwise prompts on the terminal; an empty result
// from ReadPassword ends the command with a CommandError.
std::string accountPassword(const TvxMailAccount& a)
{
    if (!a.Password.empty())
        return a.Password;
    if (auto p = ReadPassword(false, "Password for " + Shown(a.Name) + ": "))
        return *p;
    throw CommandError("no password is stored for the account '" + Shown(a.Name)
                       + "' and there is no terminal to ask for it on");
}

// "name@host" or "Name <name@host>": something a server can deliver to.
bool IsRecipient(const std::string& text)
{
    std::string name, email;
    GetEmailAddressParts(text, name, email);
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find_first_of(" \t<>,;\"") == std::string::npos
           && email.find('@', at + 1) == std::string::npos;
}

// Prints the socket error's message, adds its code in parentheses only when the code is positive,
// and returns exit status 1.
int reportFailure(const EclSocketError& e)
{
    std::cerr << "brimwell-cli: " << Shown(e.what());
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
    // Each flag counts 0 or 1, so the sum is 1 only when exactly one mode is chosen; "--test
    // --list" gives 2 and is refused.
    const int modes = o.has("test") + o.has("list") + o.has("uidl") + o.has("retr");
    if (modes != 1)
        throw UsageError("say one of --test, --list, --uidl and --retr N");
    std::optional<int> retr;
    // --retr is 1-based; 0, negatives and text that ParseInt32 rejects are usage errors.
    if (const auto n = o.value("retr")) {
        retr = ParseInt32(*n);
        if (!retr || *retr < 1)
            throw UsageError("--retr takes a message number from 1");
    }
    const auto fingerprints = TrustedFingerprints(o);
    const Context ctx = LoadContext(o);
    // The account name is looked up in its StoredText form.
    const int at = ctx.config.accounts.IndexOf(StoredText(o.positional()[0]));
    if (at < 0)
        throw CommandError("there is no account named '" + o.positional()[0] + "'");
    const TvxMailAccount a = ctx.config.accounts.At(at);
    TclPop3 pop3;
    ConfigurePop3(pop3, a, "");
    // For OAuth2 accounts the Password field is emptied and an access token is obtained on the
    // terminal instead; other accounts use accountPassword.
    if (a.SignIn == SignInKind::OAuth2) {
        pop3.Password.clear();
        pop3.AccessToken = AccessTokenOnTerminal("the account '" + Shown(a.Name) + "'",
                                                 "brimwell-cli account edit " + Shown(a.Name) + " --sign-in", a.OAuth);
    } else {
        pop3.Password = accountPassword(a);
    }
    // Per the help text, a server whose certificate does not verify is accepted only through a
    // fingerprint given here.
    pop3.OnVerifyServer = TrustHandler(fingerprints);
    try {
        pop3.Open();
        // The count is fetched in every mode: --test prints it and --retr checks its number
        // against it.
        const int count = pop3.GetMessageCount();
        if (o.has("test")) {
            std::cout << "Logged on to " << Shown(a.Server) << ": " << count
                      << (count == 1 ? " message\n" : " messages\n");
        } else if (o.has("list")) {
            // The loop index is 0-based for GetSize and printed 1-based, so the numbers shown are
            // the ones --retr takes.
            for (int i = 0; i < count; ++i)
                std::cout << i + 1 << " " << pop3.GetSize(i) << "\n";
        } else if (o.has("uidl")) {
            for (const auto& u : pop3.GetUIDList())
                std::cout << u.number << " " << Shown(u.id) << "\n";
        } else {
            if (*retr > count)
                throw CommandError("there is no message " + std::to_string(*retr) + " (the server holds "
                                   + std::to_string(count) + ")");
            // Retrieve takes a 0-based index, so --retr 1 fetches index 0.
            pop3.Retrieve(*retr - 1);
            // Each line is written with CRLF so the output keeps the message's line ends and can
            // be saved as an .eml file.
            for (const auto& line : pop3.ResponseLines())
                std::cout << line << "\r\n";
        }
        pop3.Close();
    } catch (const EclSocketError& e) {
        // The session is closed on a socket error too, before the failure is reported.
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
    // --file sends the file as it is, so any option that would build a message is refused with it;
    // without --file at least one --to is required.
    if (fromFile && (o.has("to") || o.has("cc") || o.has("subject") || o.has("attach")))
        throw UsageError("--file takes no --to, --cc, --subject or --attach");
    if (!fromFile && !o.has("to"))
        throw UsageError("say --to ADDR (and --subject TEXT), or --file MESSAGE");
    // Every --to and --cc is checked before the engine starts, so a bad address stops the command
    // before the data is loaded.
    for (const std::string option : {"to", "cc"})
        for (const auto& recipient : o.values(option))
            if (!IsRecipient(recipient))
                throw UsageError("--" + option + " '" + recipient + "' is not a mail address");
    TerminalObserver observer;
    // Both observer settings are made before StartEngine, so the engine has them from the start.
    observer.askPasswords = true;
    observer.trustedFingerprints = TrustedFingerprints(o);
    // Writes: the sent copy goes into the archive.
    const StartedEngine engine = StartEngine(o, observer, Access::Write);
    const TvxMailAccounts& s = engine->config().accounts;
    // Checked after the engine has loaded the configuration, which holds the SMTP settings.
    if (s.Server.empty())
        throw CommandError("no SMTP server is set (brimwell-cli smtp --server HOST)");

    SendResult result;
    if (fromFile) {
        Lines fileLines;
        try {
            // The file's bytes are split into Lines by AddTextStr and passed to SendFile; per the
            // help text it goes to the file's own To, Cc and Bcc.
            AddTextStr(fileLines, ReadFileBytes(*o.value("file")));
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        result = engine->SendFile(fileLines);
    } else {
        OutgoingMessage message;
        // The body is everything on standard input up to end of file, read byte for byte through
        // istreambuf_iterator.
        message.Body = StoredText(std::string(std::istreambuf_iterator<char>(std::cin), {}));
        message.Attachments = o.values("attach");
        // In this branch the sender is always the SMTP settings' name and address.
        message.From = GetCompleteEmailAddress(s.Name, s.Address);
        // Repeated values are joined with ", ": --to a@x --to b@y gives "a@x, b@y"; Cc is built
        // the same way.
        for (const auto& to : o.values("to"))
            message.To += (message.To.empty() ? "" : ", ") + StoredText(to);
        for (const auto& cc : o.values("cc"))
            message.Cc += (message.Cc.empty() ? "" : ", ") + StoredText(cc);
        message.Subject = StoredText(o.value("subject").value_or(""));
        result = engine->Send(message);
    }
    if (result != SendResult::Sent)
        return 1;  // the observer printed what failed
    std::cout << "sent\n";
    return 0;
}

}  // namespace brimwell::cli
