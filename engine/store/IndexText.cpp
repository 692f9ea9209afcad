/*
 * Keeps index texts either owned or borrowed: assign makes an owned copy ending in 0, TakeFrom and
 * ShareFrom pass a borrowed pointer on as it is (whole entries only, which carry the hold), and
 * takeOrCopy gives a lone moved text its own copy of borrowed bytes.
 */
#include "store/IndexText.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace brimwell {

void IndexText::assign(std::string_view text)
{
    // The size must fit the 32-bit size_ field.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("index text too long");
    // An empty text owns nothing and points at kNothing.
    if (text.empty()) {
        release();
        return;
    }
    // Copied before the old text goes: the new one may be part of it.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    release();
    data_ = copy;
    size_ = static_cast<std::uint32_t>(text.size());
    owned_ = true;
}

void IndexText::takeOrCopy(IndexText& other)
{
    if (other.owned_)
        TakeFrom(other);
    else
        assign(other.view());
}

void IndexText::TakeFrom(IndexText& other) noexcept
{
    if (this == &other)
        return;
    release();
    data_ = other.data_;
    size_ = other.size_;
    owned_ = other.owned_;
    other.data_ = kNothing;
    other.size_ = 0;
    other.owned_ = false;
}

void IndexText::ShareFrom(const IndexText& other)
{
    if (this == &other)
        return;
    if (other.owned_) {
        assign(other.view());
        return;
    }
    release();
    data_ = other.data_;
    size_ = other.size_;
}

}  // namespace brimwell
