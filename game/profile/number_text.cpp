/*
 * Turns a finite number into plain decimal text by taking the digits and exponent from
 * std::to_chars and placing the decimal point itself.
 */
#include "game/profile/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace game {
namespace {

// Expands std::to_chars' shortest scientific text ("-3.4028235e+38") into plain digits.
std::string Expand(std::string_view sci, bool pointAlways) {
    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // Scientific format writes an 'e' for every finite value, so this search succeeds and e + 1
    // below is a valid start.
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exp = sci.substr(e + 1);
    // std::from_chars does not accept a leading plus sign.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // For 1.25e+01 the digits are 125 and the point falls after 2 of them: "12.5". For 1e-05 it is
    // -4, so four zeros follow "0.". For 3e+02 it is 3 against one digit, so two zeros are
    // appended.
    const int point = exponent + 1;  // digits before the decimal point
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<size_t>(point - count), '0');
        if (pointAlways) out += ".0";
    } else {
        out.append(digits, 0, static_cast<size_t>(point));
        out += '.';
        out.append(digits, static_cast<size_t>(point));
    }
    return out;
}

template <class T>
std::string Shortest(T value, bool pointAlways) {
    // Negative zero compares equal to 0, so only signbit can keep its sign in the text.
    if (value == 0) return std::string(std::signbit(value) ? "-0" : "0") + (pointAlways ? ".0" : "");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return Expand(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), pointAlways);
}

}  // namespace

std::string ShortestFixedText(float value, bool pointAlways) {
    return Shortest(value, pointAlways);
}
std::string ShortestFixedText(double value, bool pointAlways) {
    return Shortest(value, pointAlways);
}

}  // namespace game
