#include "check/OperationGate.h"

#include <utility>

namespace brimwell {
namespace {

constexpr bool Y = true, N = false;

// Rows: the running operation; columns: the requested one, in the order of
// the enumeration. The engine's driver runs one operation at a time on the
// engine's thread, so "may overlap" means the second may be asked for while
// the first runs, and runs once it has ended; "no" means it is refused.
//
// A check replaces the rows every other operation names and holds the
// index, and a compaction rewrites the archive under every reader: nothing
// is taken beside either. The rest queue behind each other, but for a
// second deletion, send or learning beside one of its own kind, which is a
// repeated click rather than a new request, and a check beside a deletion,
// a send or learning, which would start on rows or an index about to change.
//
// A sign-in holds the engine's thread while the user signs in in the
// browser, which may take minutes: whatever was queued behind it would wait
// as long, so nothing is, and it starts only when nothing else runs.
//                                     Check ServerDelete ViewerFetch Send Learn Compact SignIn
constexpr bool kMayOverlap[kOperationCount][kOperationCount] = {
    /* Check        */ {N, N, N, N, N, N, N},
    /* ServerDelete */ {N, N, Y, Y, Y, N, N},
    /* ViewerFetch  */ {N, Y, Y, Y, Y, N, N},
    /* Send         */ {N, Y, Y, N, Y, N, N},
    /* Learn        */ {N, Y, Y, Y, N, N, N},
    /* Compact      */ {N, N, N, N, N, N, N},
    /* SignIn       */ {N, N, N, N, N, N, N},
};

constexpr const char* kRunningTexts[kOperationCount] = {
    "A check is running.",
    "Messages are being deleted on the servers.",
    "A message is being fetched from its server.",
    "A message is being sent.",
    "Messages are being learnt.",
    "The archive is being compacted.",
    "A sign-in is waiting for the browser.",
};

std::size_t slot(Operation op) { return static_cast<std::size_t>(op); }

}  // namespace

bool OperationGate::MayOverlap(Operation running, Operation requested)
{
    return kMayOverlap[slot(running)][slot(requested)];
}

const char* OperationGate::RunningText(Operation running) { return kRunningTexts[slot(running)]; }

OperationGate::Ticket::~Ticket()
{
    if (gate_)
        gate_->leave(op_);
}

OperationGate::Ticket& OperationGate::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        if (gate_)
            gate_->leave(op_);
        gate_ = std::exchange(other.gate_, nullptr);
        op_ = other.op_;
    }
    return *this;
}

std::string OperationGate::refusalLocked(Operation op) const
{
    for (std::size_t r = 0; r < kOperationCount; ++r) {
        if (running_[r] > 0 && !kMayOverlap[r][slot(op)])
            return kRunningTexts[r];
    }
    return {};
}

std::optional<OperationGate::Ticket> OperationGate::Enter(Operation op, std::string* why)
{
    std::lock_guard lock(mutex_);
    std::string refusal = refusalLocked(op);
    if (!refusal.empty()) {
        if (why)
            *why = std::move(refusal);
        return std::nullopt;
    }
    ++running_[slot(op)];
    return Ticket(this, op);
}

std::string OperationGate::Refusal(Operation op) const
{
    std::lock_guard lock(mutex_);
    return refusalLocked(op);
}

bool OperationGate::Running(Operation op) const
{
    std::lock_guard lock(mutex_);
    return running_[slot(op)] > 0;
}

bool OperationGate::Idle() const
{
    std::lock_guard lock(mutex_);
    for (int n : running_)
        if (n > 0)
            return false;
    return true;
}

void OperationGate::leave(Operation op)
{
    std::lock_guard lock(mutex_);
    --running_[slot(op)];
}

}  // namespace brimwell
