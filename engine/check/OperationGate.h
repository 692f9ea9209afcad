#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace brimwell {

// The engine's long operations, each with a connection or a file of its
// own to guard.
enum class Operation {
    Check,         // every account's server, the index and the mailbox
    ServerDelete,  // an account's server (DELE), the message rows
    ViewerFetch,   // an account's server (RETR)
    Send,          // the SMTP server, the index and the mailbox (the sent copy)
    Learn,         // the learning stage's token store
    Compact,       // the index and the mailbox, rewritten
    SignIn,        // an OAuth 2.0 sign-in waiting for the browser
};
inline constexpr std::size_t kOperationCount = 7;

// Thrown out of a network wait when the running operation was asked to
// stop; the operation ends quietly, it did not fail.
struct OperationStopped : std::runtime_error {
    OperationStopped() : std::runtime_error("stopped") {}
};

// Which operations may be asked for while another one runs. One table
// instead of a flag checked by hand at each entry point; a refused request
// says why. Operations the table lets meet never share a connection (each
// opens its own), and on the desktop the engine's thread runs them one
// after the other.
//
// Thread-safe: the window thread asks before it posts an operation to the
// engine's thread, which then runs it holding the ticket.
class OperationGate {
public:
    // Holds the gate for one operation until it is destroyed.
    class Ticket {
    public:
        Ticket(Ticket&& other) noexcept : gate_(other.gate_), op_(other.op_) { other.gate_ = nullptr; }
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        ~Ticket();
        Operation operation() const { return op_; }

    private:
        friend class OperationGate;
        Ticket(OperationGate* gate, Operation op) : gate_(gate), op_(op) {}
        OperationGate* gate_;
        Operation op_;
    };

    // Enters `op` unless a running operation forbids it; `why` then says so
    // ("A check is running.").
    std::optional<Ticket> Enter(Operation op, std::string* why = nullptr);
    // Why `op` would be refused now; empty when it would not.
    std::string Refusal(Operation op) const;
    bool Running(Operation op) const;
    bool Idle() const;

    // Whether `requested` may start while `running` runs.
    static bool MayOverlap(Operation running, Operation requested);
    // The refusal's words for a running operation.
    static const char* RunningText(Operation running);

private:
    std::string refusalLocked(Operation op) const;
    void leave(Operation op);

    mutable std::mutex mutex_;
    std::array<int, kOperationCount> running_{};
};

}  // namespace brimwell
