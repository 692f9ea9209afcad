/*
 * Edits the account list by index through the working copy, looks accounts up by name, and
 * scrambles stored passwords reversibly. Indexes outside the list are ignored, except in deletion.
 */
#include "settings/Accounts.h"

namespace brimwell {

void TvxMailAccounts::SelectAccount(int index)
{
    if (inRange(index))
        Working = accounts_[static_cast<std::size_t>(index)];
}

void TvxMailAccounts::UpdateAccount(int index)
{
    if (inRange(index))
        accounts_[static_cast<std::size_t>(index)] = Working;
}

void TvxMailAccounts::DeleteAccount(int index)
{
    // Out of range, deletion removes nothing but still resets Working to the first account, if
    // there is one.
    if (!inRange(index)) {
        if (!accounts_.empty())
            Working = accounts_.front();
        return;
    }
    accounts_.erase(accounts_.begin() + index);
    // Working becomes the account that moved into the freed place. Example: deleting 1 of 3
    // selects the old index 2; deleting the last one leaves Working as it was.
    if (inRange(index))
        Working = accounts_[static_cast<std::size_t>(index)];
}

int TvxMailAccounts::IndexOf(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i)
        if (accounts_[static_cast<std::size_t>(i)].Name == name)
            return i;
    return -1;
}

namespace {

std::string shiftBytes(std::string_view text, int direction)
{
    std::string out(text);
    std::uint8_t k = kScrambleStart;
    for (char& c : out) {
        // uint8 arithmetic is taken mod 256 and the offsets run the same in both directions, so
        // unscrambling undoes scrambling exactly; the length never changes.
        c = static_cast<char>(static_cast<std::uint8_t>(c) + direction * k);
        ++k;  // wraps from 255 to 0
    }
    return out;
}

}  // namespace

std::string ScramblePassword(std::string_view text)
{
    return shiftBytes(text, +1);
}

std::string UnscramblePassword(std::string_view text)
{
    return shiftBytes(text, -1);
}

}  // namespace brimwell
