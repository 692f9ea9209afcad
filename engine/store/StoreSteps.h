#pragma once

#include <functional>
#include <string_view>

namespace brimwell {

// Called after each write and flush of the archive's files (a mailbox
// append, its flush, an index append's records and count and their
// flushes); tests use it to stop the process at every step.
void SetStoreStepHook(std::function<void(std::string_view step)> hook);
void StoreStep(std::string_view step);

}  // namespace brimwell
