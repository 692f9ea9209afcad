#pragma once

#include <string>
#include <string_view>

namespace brimwell {

// The client side of an NTLM logon (through libntlm): a negotiate message
// first, then the answer to the server's challenge.
class NtlmLogon {
public:
    NtlmLogon(std::string user, std::string password);

    // The next token for the server's last challenge (empty at first). After
    // it, Continues() says whether the server must answer once more.
    std::string NextToken(std::string_view challenge);
    bool Continues() const { return step_ == 1; }

private:
    std::string user_, domain_, password_;
    int step_ = 0;
};

}  // namespace brimwell
