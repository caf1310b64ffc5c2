// Text tweens: revealing a text character by character (optionally over a scramble of random characters), and
// counting numbers.
//
// Reveal at progress p: with n = the number of characters (code points) of the end text and m those of the start
// text, k = floor(p * max(n, m)) characters are revealed: the first k characters of the end text, followed by the
// start text from its k-th character on (so a longer start text is overwritten and then erased). With a scramble,
// the characters not yet revealed (up to n) are random characters instead and the start text is not shown.
// Rich text tags of the end text are copied whole as soon as the reveal reaches them; tags still open at the
// reveal point are closed right after the revealed part. The start text is shown without its tags.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/log/log.h"
#include "engine/tween/tween.h"

namespace engine {

namespace {

// Length of the UTF-8 sequence starting with byte c (1 for stray continuation bytes).
size_t Utf8Length(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Holds a byte range, not a copy, so begin and length are valid only for the string that was
// tokenized. Tag marks a tag that is copied but needs no closing.
struct Token {
    enum Type : std::uint8_t { Char, Open, Close, Tag } type = Char;
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
    std::string name;      // Open / Close: the tag name
    bool closed = false;   // Open: a matching Close follows
};

// Splits text into characters and (when rich) tags.
std::vector<Token> Tokenize(const std::string& s, bool rich) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        if (rich && s[i] == '<') {
            const size_t close = s.find('>', i + 1);
            const size_t nextOpen = s.find('<', i + 1);
            // A '<' starts a tag only if a '>' follows with at least one byte between and no other
            // '<' before it. In "a < b" and "<>" it is a plain character; in "<a<b>" only "<b>" is
            // a tag.
            if (close != std::string::npos && close > i + 1 && (nextOpen == std::string::npos || nextOpen > close)) {
                Token t;
                t.begin = static_cast<std::uint32_t>(i);
                t.length = static_cast<std::uint32_t>(close + 1 - i);
                std::string body = s.substr(i + 1, close - i - 1);
                const bool isClose = body[0] == '/';
                if (isClose) body.erase(0, 1);
                // The name ends at the first '=' or space, so "<color=red>" is named "color" and
                // matches "</color>".
                const size_t nameEnd = body.find_first_of("= ");
                t.name = body.substr(0, nameEnd);
                if (!t.name.empty() && body[0] != ' ') {
                    t.type = isClose ? Token::Close : Token::Open;
                    out.push_back(std::move(t));
                    i = close + 1;
                    continue;
                }
            }
        }
        Token t;
        t.begin = static_cast<std::uint32_t>(i);
        // Cut to the bytes left, so that a sequence broken off at the end of the text does not
        // reach past it.
        t.length = static_cast<std::uint32_t>(std::min(Utf8Length(static_cast<unsigned char>(s[i])), s.size() - i));
        i += t.length;
        out.push_back(std::move(t));
    }
    // Mark the opening tags that a later closing tag matches.
    std::vector<size_t> open;
    for (size_t k = 0; k < out.size(); ++k) {
        if (out[k].type == Token::Open) {
            open.push_back(k);
        } else if (out[k].type == Token::Close) {
            for (size_t j = open.size(); j-- > 0;) {
                if (out[open[j]].name == out[k].name) {
                    out[open[j]].closed = true;
                    // Also drops what was opened after the matched tag: in "<a><b></a></b>" the
                    // "</a>" discards b as well, so b is never marked closed.
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(j), open.end());
                    break;
                }
            }
        }
    }
    // An unmatched opening tag such as "<br>" becomes Tag, so that Apply adds no closing tag that
    // the full text does not have.
    for (Token& t : out)
        if (t.type == Token::Open && !t.closed) t.type = Token::Tag;
    return out;
}

std::vector<std::string> SplitChars(const std::string& s) {
    std::vector<std::string> out;
    for (const Token& t : Tokenize(s, false)) out.push_back(s.substr(t.begin, t.length));
    return out;
}

// An empty set stands for no scramble; TextTrack::Apply tests for it with scramble_.empty().
std::vector<std::string> ScrambleSet(ScrambleMode mode, const std::string& custom) {
    const std::string digits = "0123456789";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    switch (mode) {
        case ScrambleMode::None: return {};
        case ScrambleMode::Numerals: return SplitChars(digits);
        case ScrambleMode::Uppercase: return SplitChars(upper);
        case ScrambleMode::Lowercase: return SplitChars(lower);
        case ScrambleMode::All: return SplitChars(upper + lower + digits);
        case ScrambleMode::Custom: return SplitChars(custom);
    }
    return {};
}

// Cuts both texts into pieces once, in Prepare, and then builds the whole output anew for each
// progress. Start or From must run before Apply, since they fill those pieces.
class TextTrack final : public detail::TweenTrack {
public:
    TextTrack(std::function<std::string()> get, std::function<void(const std::string&)> set, std::string end,
              TextOptions options, std::uint32_t seed)
        : get_(std::move(get)),
          set_(std::move(set)),
          end_(std::move(end)),
          options_(std::move(options)),
          rng_(seed) {
        scramble_ = ScrambleSet(options_.scramble, options_.scrambleChars);
    }

    void Start(bool relative) override {
        if (get_) start_ = get_();
        if (relative) end_ = start_ + end_;
        Prepare();
    }
    // The given text becomes the start and the current one the end: with current "ab" and given
    // "cd", a relative tween goes from "abcd" to "ab". start_ is built from end_, so it must be
    // set before end_ is overwritten.
    void From(bool relative) override {
        const std::string current = get_ ? get_() : std::string();
        start_ = relative ? current + end_ : end_;
        end_ = current;
        Prepare();
        set_(start_);
    }
    void Apply(float progress) override {
        const float p = std::clamp(progress, 0.0f, 1.0f);
        // Without a scramble a longer start text needs further steps to be erased: 2 end and 4
        // start characters give a total of 4, and at p = 0.75 k is 3 while reveal stays at 2.
        const size_t total = scramble_.empty() ? std::max(endChars_, startChars_.size()) : endChars_;
        const size_t k = std::min(total, static_cast<size_t>(std::floor(p * static_cast<float>(total))));
        const size_t reveal = std::min(k, endChars_);

        out_.clear();
        openNames_.clear();
        size_t shown = 0;
        // Stops at the first character beyond the reveal, so tags right after the last revealed
        // one are still copied. "<b>Hi</b>" over "abcd" gives "<b>H</b>bcd" at p = 0.25 and
        // "<b>Hi</b>cd" at 0.5.
        for (const Token& t : tokens_) {
            if (t.type == Token::Char) {
                if (shown == reveal) break;
                ++shown;
            } else if (t.type == Token::Open) {
                // Points into tokens_, which must not change until the closing tags below are
                // written.
                openNames_.push_back(&t.name);
            } else if (t.type == Token::Close) {
                for (size_t j = openNames_.size(); j-- > 0;) {
                    if (*openNames_[j] == t.name) {
                        openNames_.erase(openNames_.begin() + static_cast<std::ptrdiff_t>(j));
                        break;
                    }
                }
            }
            out_.append(end_, t.begin, t.length);
        }
        for (size_t j = openNames_.size(); j-- > 0;) {
            out_ += "</";
            out_ += *openNames_[j];
            out_ += '>';
        }
        if (!scramble_.empty()) {
            // Fills up to endChars_, so the number of visible characters stays the same during the
            // reveal; each call draws new ones.
            for (size_t i = reveal; i < endChars_; ++i) out_ += scramble_[Next() % scramble_.size()];
        } else {
            // Starts from k, not reveal, because k goes on growing after the end text is complete
            // and so erases the rest.
            for (size_t i = k; i < startChars_.size(); ++i) out_ += startChars_[i];
        }
        set_(out_);
    }

private:
    // Must run after each change of start_ or end_, because tokens_ holds byte offsets into end_.
    void Prepare() {
        tokens_ = Tokenize(end_, options_.richText);
        endChars_ = static_cast<size_t>(
            std::count_if(tokens_.begin(), tokens_.end(), [](const Token& t) { return t.type == Token::Char; }));
        startChars_.clear();
        for (const Token& t : Tokenize(start_, options_.richText))
            if (t.type == Token::Char) startChars_.push_back(start_.substr(t.begin, t.length));
        out_.reserve(end_.size() + start_.size() + 16);
    }
    // Xorshift generator: a state of 0 would stay 0 for ever, so the seed must be nonzero, which
    // NextScrambleSeed ensures.
    std::uint32_t Next() {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return rng_;
    }

    std::function<std::string()> get_;
    std::function<void(const std::string&)> set_;
    std::string start_;
    std::string end_;
    TextOptions options_;
    std::vector<std::string> scramble_;
    std::vector<Token> tokens_;
    size_t endChars_ = 0;
    std::vector<std::string> startChars_;
    std::string out_;
    std::vector<const std::string*> openNames_;
    std::uint32_t rng_ = 1;
};

std::string FormatCount(std::int64_t value, const CounterOptions& options) {
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    if (options.thousands && !options.separator.empty()) {
        std::string grouped;
        const size_t n = digits.size();
        for (size_t i = 0; i < n; ++i) {
            // Separates where the digits left are a multiple of three: 1234567 is split at i = 1
            // (6 left) and i = 4 (3 left). The sign is added later, so it is not counted.
            if (i > 0 && (n - i) % 3 == 0) grouped += options.separator;
            grouped += digits[i];
        }
        digits = std::move(grouped);
    }
    return negative ? "-" + digits : digits;
}

// Keeps both ends in 64 bits, so that the sum of two int values in a relative tween cannot
// overflow.
class CounterTrack final : public detail::TweenTrack {
public:
    CounterTrack(int from, int to, std::function<void(const std::string&)> set, CounterOptions options)
        : set_(std::move(set)), from_(from), to_(to), options_(std::move(options)) {}

    void Start(bool relative) override {
        if (relative) to_ = from_ + to_;
    }
    // Swaps the direction: 10 and 50 run from 50 to 10, or from 60 to 10 when relative. The sum
    // must come before the swap.
    void From(bool relative) override {
        if (relative) to_ = from_ + to_;
        std::swap(from_, to_);
        set_(FormatCount(from_, options_));
    }
    void Apply(float progress) override {
        // Rounded to the nearest number, halves away from zero: 0 to 5 at 0.5 gives 2.5, shown as
        // 3. Progress is not clamped here, so a value above 1 counts past the end.
        const double v = static_cast<double>(from_) + (static_cast<double>(to_) - static_cast<double>(from_)) * progress;
        set_(FormatCount(std::llround(v), options_));
    }

private:
    std::function<void(const std::string&)> set_;
    std::int64_t from_;
    std::int64_t to_;
    CounterOptions options_;
};

}  // namespace

// Advances the shared seed with unsigned wraparound. The low bit is set only in the result, which
// therefore is never 0.
std::uint32_t TweenManager::NextScrambleSeed() {
    scrambleSeed_ = scrambleSeed_ * 1664525u + 1013904223u;
    return scrambleSeed_ | 1u;
}

Tweener Tween::ToText(std::function<std::string()> getter, std::function<void(const std::string&)> setter,
                      std::string end, float duration, TextOptions options) {
    TweenManager& m = TweenManager::Current();
    if (!getter || !setter) return m.AddTrack(nullptr, duration);
    // An empty custom set would make TextTrack reveal without a scramble, so the mode has to
    // change before the track is built.
    if (options.scramble == ScrambleMode::Custom && options.scrambleChars.empty()) {
        Log::Error("Tween::ToText: custom scramble without characters; scrambling with letters and digits");
        options.scramble = ScrambleMode::All;
    }
    return m.AddTrack(std::make_unique<TextTrack>(std::move(getter), std::move(setter), std::move(end),
                                                  std::move(options), m.NextScrambleSeed()),
                      duration);
}

Tweener Tween::Counter(int from, int to, float duration, std::function<void(const std::string&)> setter,
                       CounterOptions options) {
    TweenManager& m = TweenManager::Current();
    if (!setter) return m.AddTrack(nullptr, duration);
    return m.AddTrack(std::make_unique<CounterTrack>(from, to, std::move(setter), std::move(options)), duration);
}

}  // namespace engine
