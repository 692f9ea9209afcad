/*
 * Copies an account's stored settings onto a POP3 or SMTP client before it connects, touching
 * neither the account nor the password prompt. The SMTP greeting and log-on name depend on
 * Authentication, UseSame and the sign-in kind.
 */
#include "check/MailClients.h"

#include "common/Text.h"

namespace brimwell {

void ConfigurePop3(TclPop3& pop3, const TvxMailAccount& account, const std::string& caFile)
{
    pop3.Server = account.Server;
    pop3.UserName = account.UserName;
    pop3.Password = account.Password;
    pop3.Port = account.Port;
    // Any TLS setting becomes automatic negotiation; off means none.
    pop3.UseTLS = account.UseTLS ? ctAutomatic : ctNone;
    pop3.UseSPA = account.UseSPA;
    pop3.UseOAuth2 = account.SignIn == SignInKind::OAuth2;
    pop3.CAFile = caFile;
    // Both tests ignore case, so a name already holding "recent:" is not prefixed twice.
    if (AnsiLowerCase(account.Server).find(kRecentModeHost) != std::string::npos
        && AnsiLowerCase(account.UserName).find("recent:") == std::string::npos)
        pop3.UserName = "recent:" + account.UserName;
}

void ConfigureSmtp(TclSmtp& smtp, const TvxMailAccounts& accounts, const std::string& caFile)
{
    smtp.Server = accounts.Server;
    smtp.Port = accounts.Port;
    smtp.UserName = accounts.Username;
    smtp.Password = accounts.Password;
    smtp.UseTLS = accounts.UseTLS ? ctAutomatic : ctNone;
    smtp.UseSPA = accounts.UseSPA;
    // HELO stays unless Authentication or an OAuth 2.0 sign-in turns EHLO on below.
    smtp.UseEHLO = false;
    smtp.CAFile = caFile;
    if (accounts.Authentication) {
        smtp.UseEHLO = true;
        // With UseSame on, the Username and Password copied above are kept.
        if (!accounts.UseSame) {
            smtp.UserName = accounts.AuthAcctName;
            smtp.Password = accounts.AuthPassword;
        }
    }
    // Signing in with the provider is a login, whatever the box says.
    smtp.UseOAuth2 = accounts.SignIn == SignInKind::OAuth2;
    if (smtp.UseOAuth2)
        smtp.UseEHLO = true;
    smtp.MailFrom = accounts.Address;
}

}  // namespace brimwell
