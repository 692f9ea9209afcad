#pragma once

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace brimwell {

// One text of an index entry. An index of a year's mail holds hundreds of
// thousands of short texts; entries read from the file point into the
// file's bytes (IndexFileBytes) instead of each owning its texts, so reading
// one allocates nothing per text. Text set later is owned.
//
// A borrowed text is only valid while something holds those bytes: the
// entry does (TvxMailMessage keeps the hold beside its texts, and copies and
// moves of whole entries carry it along). A lone IndexText copied or moved
// out of an entry therefore always owns its copy, so it cannot outlive the
// bytes it points into.

class IndexText {
public:
    IndexText() noexcept = default;
    explicit IndexText(std::string_view text) { assign(text); }
    IndexText(const IndexText& other) { assign(other.view()); }
    IndexText(IndexText&& other) { takeOrCopy(other); }
    ~IndexText() { release(); }

    IndexText& operator=(const IndexText& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    IndexText& operator=(IndexText&& other)
    {
        if (this != &other) {
            release();
            takeOrCopy(other);
        }
        return *this;
    }
    IndexText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    IndexText& operator=(const std::string& text) { return *this = std::string_view(text); }
    IndexText& operator=(const char* text) { return *this = std::string_view(text); }


    // Points at bytes that stay put while the caller's hold lives; the byte
    // after them must be 0 (c_str needs it), else the text is copied.
    void Borrow(std::string_view bytes)
    {
        // The file's terminating byte is not checked when it is read: one
        // that is not 0 cannot end a C string, so that text gets a copy.
        if (bytes.empty()) {
            release();
            return;
        }
        if (bytes.data()[bytes.size()] != '\0') {
            assign(bytes);
            return;
        }
        release();
        data_ = bytes.data();
        size_ = static_cast<std::uint32_t>(bytes.size());
    }

    // For whole entries only: copies a borrowed text's pointer (the entry
    // copies the hold too), or the text itself when it is owned; and takes
    // another entry's text as it is.
    void ShareFrom(const IndexText& other);
    void TakeFrom(IndexText& other) noexcept;

    const char* data() const noexcept { return data_; }
    const char* c_str() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    bool borrowed() const noexcept { return !owned_ && size_ != 0; }

    std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }

    friend bool operator==(const IndexText& a, const IndexText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const IndexText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const IndexText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const IndexText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const IndexText& a, const IndexText& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const IndexText& a, std::string_view b) noexcept
    {
        return a.view() <=> b;
    }
    friend std::string operator+(const IndexText& a, const IndexText& b) { return a.str().append(b.view()); }
    friend std::string operator+(const IndexText& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(const IndexText& a, const std::string& b) { return a.str().append(b); }
    friend std::string operator+(const IndexText& a, const char* b) { return a.str().append(b); }
    friend std::string operator+(std::string_view a, const IndexText& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(std::string a, const IndexText& b) { return a.append(b.view()); }
    friend std::string operator+(const char* a, const IndexText& b) { return std::string(a).append(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const IndexText& t) { return out << t.view(); }

private:
    static constexpr char kNothing[1] = {'\0'};

    void assign(std::string_view text);
    void takeOrCopy(IndexText& other);
    void release() noexcept
    {
        if (owned_)
            delete[] data_;
        data_ = kNothing;
        size_ = 0;
        owned_ = false;
    }

    const char* data_ = kNothing;
    std::uint32_t size_ = 0;
    bool owned_ = false;
};

}  // namespace brimwell
