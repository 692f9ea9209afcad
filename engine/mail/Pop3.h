#pragma once

#include "mail/CommandClient.h"
#include "mail/MailMessage.h"

#include <cstdint>
#include <deque>
#include <optional>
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
    // What "UIDL n" says of one message: its id, or nothing when the server
    // refused or its reply does not name message n ("+OK n id"). Throws only
    // when the session cannot go on.
    std::optional<std::string> ListedId(int index);
    // Before ListedId is asked of these messages in this order: with a
    // server that pipelines, their UIDL commands go out ahead.
    void UidsAhead(const std::vector<int>& indexes);
    void Delete(int index);
    void StartTls();

    // Whether the server takes commands ahead of their replies: its CAPA
    // reply lists PIPELINING (RFC 2449). Asked once a session.
    bool Pipelining();
    // Before messages 0 to count - 1 are fetched in order (GetSize, GetUID,
    // Retrieve): with a server that pipelines, every size comes from one
    // LIST, and the UIDL and RETR of the messages of at most maxBytes go out
    // ahead, kWindow messages at a time, so the server sends the next ones
    // while one is handled. Without, nothing changes.
    void FetchAhead(int count, std::int64_t maxBytes);
    // Before these messages are deleted in this order: with a server that
    // pipelines, their DELE commands go out ahead.
    void DeleteAhead(const std::vector<int>& indexes);
    // Whether the last reply was the server's refusal (-ERR) of its command,
    // on a session that goes on.
    bool Refused() const;
    // After a refused DELE: the deletions still planned are not sent, and
    // the replies to those already sent ahead are read. Each is a deletion
    // the server makes when the session ends, unless it refused it too.
    struct DeleteReply {
        int index;
        bool accepted;
        std::string reply;
    };
    std::vector<DeleteReply> SettleDeletesAhead();
    static constexpr std::size_t kWindow = 8;

    const std::string& TimeStamp() const { return timeStamp_; }
    int CurrentIndex() const { return currentIndex_; }

    static int ReplyCodeOf(const std::string& line);

protected:
    void openSession() override;
    void sendQuit() override;
    int replyCode(const std::string& line) const override { return ReplyCodeOf(line); }

private:
    struct Ahead {
        std::string command;
        bool multiLine;  // its reply goes on to a "." when positive
    };
    // Sends the command, or, when it went out ahead, takes its reply, which
    // comes next; replies to commands ahead of it that nobody asks for are
    // read and dropped.
    void command(const std::string& text, std::initializer_list<int> accepted);
    void skipReply();
    void sendAhead();

    void logOn();
    void logOnSpa();
    void logOnNtlm();
    void logOnCramMd5();
    void logOnApop();
    void logOnOAuth2();

    std::optional<bool> pipelining_;
    std::vector<int> sizes_;     // from one LIST, while fetching ahead
    std::deque<Ahead> planned_;  // to go out ahead, in order
    std::deque<Ahead> ahead_;    // out, their replies not yet read
    int countCache_ = -1;
    int currentIndex_ = -1;
    std::string timeStamp_;
};

}  // namespace brimwell
