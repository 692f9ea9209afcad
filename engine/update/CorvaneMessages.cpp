/*
 * Fills the component's message texts with values. Substitute replaces printf-like directives, in
 * order, with strings already formatted, and ElapsedText formats the times and sizes of text 9
 * before handing them over.
 */
#include "update/CorvaneMessages.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace brimwell {
namespace {

// Each "%s", "%d", "%.2d" or "%.2n" takes the next argument, already in its
// final form; a text without enough arguments keeps its other directives.
std::string Substitute(const std::string& text, const std::vector<std::string>& args)
{
    std::string out;
    std::size_t next = 0;
    // Example: "%d of %d" with the single argument "3" gives "3 of %d". A % followed by anything
    // else, such as "%x" or "%5d", is copied as it stands.
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t j = i + 1;
        if (text[i] == '%' && j < text.size() && text[j] == '.')
            for (++j; j < text.size() && text[j] >= '0' && text[j] <= '9';)
                ++j;
        if (text[i] == '%' && j < text.size() && (text[j] == 's' || text[j] == 'd' || text[j] == 'n')
            && next < args.size()) {
            out += args[next++];
            i = j;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A number with two decimals and thousands separated by ",".
std::string Kilobytes(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::max(0.0, value));
    std::string s = buf;
    const std::size_t dot = s.find('.');
    // Commas go in leftward from the dot, three digits apart: 1234567.891 prints as "1234567.89",
    // gains a comma before "567" and then one before "234", giving "1,234,567.89".
    for (std::size_t i = dot; i > 3; i -= 3)
        s.insert(i - 3, 1, ',');
    return s;
}

std::string TwoDigits(long n)
{
    char buf[8];
    // Always two digits with a leading zero, so 7 gives "07".
    std::snprintf(buf, sizeof buf, "%02ld", n % 100);
    return buf;
}

}  // namespace

std::string FormatMessage(std::string text, std::initializer_list<std::string> args)
{
    return Substitute(text, std::vector<std::string>(args));
}

std::string ElapsedText(const std::string& format, long elapsedSeconds, long remainingSeconds, double doneKb,
                        double totalKb)
{
    // Negative times count as zero, so the seconds below stay within 0..59.
    elapsedSeconds = std::max(0L, elapsedSeconds);
    remainingSeconds = std::max(0L, remainingSeconds);
    // Example: 125 seconds elapsed gives "2" and "05", which text 9 shows as "2.05 min".
    return Substitute(format, {std::to_string(elapsedSeconds / 60), TwoDigits(elapsedSeconds % 60),
                               std::to_string(remainingSeconds / 60), TwoDigits(remainingSeconds % 60),
                               Kilobytes(doneKb), Kilobytes(totalKb)});
}

}  // namespace brimwell
