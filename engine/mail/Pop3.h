#pragma once

#include "mail/CommandClient.h"
#include "mail/MailMessage.h"

#include <string>
#include <vector>

namespace brimwell {

// The POP3 client (RFC 1939, with AUTH, CRAM-MD5, APOP and STLS). Message
// indexes are zero-based here and one-based on the wire.
class TclPop3 : public TclTcpCommandClient {
public:
    TclPop3() { Port = 110; }
    TclPop3(TclPop3&&) = default;
    ~TclPop3() override;

    // Connects and logs on; nothing when already connected.
    void Open();
    int GetMessageCount();
    int GetSize(int index);
    std::string GetUID(int index);
    // Retrieves a message and parses it into `message`; ResponseLines() then
    // holds its lines as delivered.
    void Retrieve(int index, TclMailMessage& message);
    // Retrieves without parsing: the lines are in ResponseLines().
    void Retrieve(int index);
    // Every message's number and unique id as the server lists them: the
    // numbers need not run 1, 2, 3 (a server may leave gaps), so deleting
    // goes by the number listed with the id, not by its place in the list.
    struct UniqueId {
        int number;
        std::string id;
        bool operator==(const UniqueId&) const = default;
    };
    std::vector<UniqueId> GetUIDList();
    void Delete(int index);
    void StartTls();

    const std::string& TimeStamp() const { return timeStamp_; }
    int CurrentIndex() const { return currentIndex_; }

    static int ReplyCodeOf(const std::string& line);

protected:
    void openSession() override;
    void sendQuit() override;
    int replyCode(const std::string& line) const override { return ReplyCodeOf(line); }

private:
    void logOn();
    void logOnSpa();
    void logOnNtlm();
    void logOnCramMd5();
    void logOnApop();

    int countCache_ = -1;
    int currentIndex_ = -1;
    std::string timeStamp_;
};

}  // namespace brimwell
