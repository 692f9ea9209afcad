#pragma once

#include "mail/Pop3.h"
#include "mail/Smtp.h"
#include "settings/Accounts.h"

#include <string>

namespace brimwell {

// The public web-mail service whose POP3 server shows only recent mail to a
// user name prefixed "recent:"; the prefix makes it show every message.
inline constexpr const char* kRecentModeHost = "pop.gmail.com";

// Sets a POP3 client up for an account: server, port, TLS, SPA, the stored
// password (empty when none is stored: the caller asks) and the user name,
// with "recent:" added for the service that needs it, and whether it logs
// on with an OAuth 2.0 access token (which the caller adds). The account
// itself is not changed.
void ConfigurePop3(TclPop3& pop3, const TvxMailAccount& account, const std::string& caFile);

// Sets the SMTP client up from the account set's SMTP settings: with
// Authentication off it greets with HELO and does not log on; with it on,
// EHLO and the log-on name and password (the POP3 ones when UseSame is on,
// else the separate ones). An account set that signs in with OAuth 2.0 logs
// on with an access token, which the caller adds.
void ConfigureSmtp(TclSmtp& smtp, const TvxMailAccounts& accounts, const std::string& caFile);

}  // namespace brimwell
