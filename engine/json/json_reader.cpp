#include "engine/json/json_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/platform/platform.h"

namespace engine {

namespace {

// Stand-ins handed out for missing members; getters recognise them by address.
const Json& MissingValue() {
    // Its value is null, but a null written in the file sits at another address and so does not
    // count as missing. Being static, it can be handed out by reference at any time.
    static const Json missing;
    return missing;
}
const Json& EmptyArray() {
    // A separate object from the missing value: a failed array read can be looped over like any
    // array and simply yields nothing.
    static const Json empty = Json::array();
    return empty;
}

const char* TypeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "true or false";
        // The three number kinds of the library are one kind to someone editing the file.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        default:
            return "a value of another kind";
    }
}

std::string Found(const Json& v) {
    return fmt::format(" (found {})", TypeName(v));
}

std::string Num(double d) {
    // Limits are held as doubles; going through float prints 0.1f as 0.1 and not as
    // 0.10000000149011612.
    return fmt::format("{}", static_cast<float>(d));
}

// Line and column (1-based) of the byte before `byte` (nlohmann counts the byte that failed as read).
std::pair<size_t, size_t> LineColumn(std::string_view text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// A SAX pass that only notes where parsing failed and why: the DOM parser loses the place of a number that is
// out of range (1e309).
struct FirstFault : nlohmann::json_sax<Json> {
    bool failed = false;
    size_t position = 0;
    int id = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
        failed = true;
        position = pos;
        id = ex.id;
        // False ends the pass, so the first fault is the one that is kept; the other handlers
        // return true to go on.
        return false;
    }
};

// Edit distance, for "did you mean".
size_t Distance(std::string_view a, std::string_view b) {
    // A single row of the usual table: after round i, row[j] is the cost of turning the first i
    // characters of a into the first j of b. Case is ignored, so "Colour" and "color" are 1 apart.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, because it is the diagonal neighbour for the next
            // column.
            const size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            // The cheapest of dropping a character, adding one, or replacing one, which costs
            // nothing if they match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

std::string Ordinal(size_t n) {
    const size_t tens = n % 100;
    // 11 to 13 take "th" in every hundred, so 112 gives 112th while 21 gives 21st.
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : n % 10 == 1              ? "st"
                         : n % 10 == 2              ? "nd"
                         : n % 10 == 3              ? "rd"
                                                    : "th";
    return fmt::format("{}{}", n, suffix);
}

}  // namespace

std::optional<Json> JsonReader::Parse(std::string_view text) {
    // Two passes: the first finds the place and reason of a fault, the second builds the document
    // and runs only if the first found none.
    FirstFault fault;
    try {
        Json::sax_parse(text.begin(), text.end(), &fault);
    } catch (const std::exception&) {
        fault.failed = true;
    }
    if (!fault.failed) {
        try {
            return Json::parse(text.begin(), text.end());
        } catch (const std::exception&) {
            fault.failed = true;  // the SAX pass accepted it, so this is not expected; refuse all the same
        }
    }
    const auto [line, column] = LineColumn(text, fault.position);
    // 406 is the library's id for a number out of range; other ids are reported as syntax errors.
    FailFile(fmt::format("not valid JSON ({} at line {}, column {})",
                         fault.id == 406 ? "a number too large" : "syntax error", line, column));
    return std::nullopt;
}

void JsonReader::Fail(std::string_view path, std::string_view what) {
    // Only appends, so reading goes on and one run can list many problems.
    errors_.push_back(fmt::format("{}: {}: {}", file_, path.empty() ? "(top level)" : path, what));
}

void JsonReader::FailFile(std::string_view what) {
    errors_.push_back(fmt::format("{}: {}", file_, what));
}

bool JsonReader::IsMissing(const Json& v) {
    return &v == &MissingValue();
}

bool JsonReader::Keys(const Json& obj, std::string_view path, std::initializer_list<std::string_view> known) {
    // The absence was recorded by the getter that returned it, so nothing is added here.
    if (IsMissing(obj)) return false;
    if (!obj.is_object()) {
        Fail(path, "expected an object" + Found(obj));
        return false;
    }
    std::vector<std::string_view> names(known);
    size_t n = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Counts in the object's iteration order, so the message can point to the field by
        // position.
        ++n;
        const std::string& key = it.key();
        if (std::find(names.begin(), names.end(), key) != names.end()) continue;
        // The key itself is not repeated: it may be a value typed in the wrong place.
        std::string_view closest;
        // Starting at 3 allows at most two edits, and the test below asks for at least three
        // letters of the known name per edit. "heigth" is 2 away from "height" (6 letters) and is
        // suggested; "widht" is also 2 away from "width", but 5 letters are too few. On a tie the
        // name listed first wins.
        size_t best = 3;
        for (std::string_view k : names) {
            const size_t d = Distance(key, k);
            if (d < best && d * 3 <= k.size()) {
                best = d;
                closest = k;
            }
        }
        Fail(path,
             fmt::format("unknown field, the {} of this object (expected one of {}){}", Ordinal(n),
                         List(names), closest.empty() ? "" : fmt::format("; did you mean \"{}\"?", closest)));
    }
    // True means only that obj is an object; unknown fields are recorded as errors but do not
    // change the result.
    return true;
}

bool JsonReader::Has(const Json& obj, std::string_view key) {
    // A field that is present but null counts as there, so the optional getters report it as a
    // wrong type instead of taking the fallback. Anything but an object gives false without an
    // error.
    return obj.is_object() && obj.find(std::string(key)) != obj.end();
}

const Json& JsonReader::Need(const Json& obj, std::string_view path, std::string_view key) {
    if (IsMissing(obj)) return MissingValue();
    if (!obj.is_object()) {
        Fail(path, "expected an object" + Found(obj));
        return MissingValue();
    }
    auto it = obj.find(std::string(key));
    if (it == obj.end()) {
        Fail(Join(path, key), "missing field");
        return MissingValue();
    }
    // The result points into obj, so it is usable only while obj lives and is left unchanged.
    return *it;
}

const Json& JsonReader::Object(const Json& obj, std::string_view path, std::string_view key) {
    const Json& v = Need(obj, path, key);
    if (IsMissing(v)) return v;
    if (!v.is_object()) {
        Fail(Join(path, key), "expected an object" + Found(v));
        return MissingValue();
    }
    return v;
}

std::string JsonReader::Describe(Range r) {
    // A maximum at or beyond the largest float means no upper limit, so the message leaves it out.
    // An open minimum of 0 with a maximum of 10 reads "a number above 0 and at most 10".
    const bool noMax = r.max >= std::numeric_limits<float>::max();
    if (noMax) return fmt::format("a number {} {}", r.minOpen ? "above" : "of at least", Num(r.min));
    if (r.minOpen) return fmt::format("a number above {} and at most {}", Num(r.min), Num(r.max));
    return fmt::format("a number from {} to {}", Num(r.min), Num(r.max));
}

float JsonReader::Number(const Json& v, std::string_view path, Range r, float fallback) {
    if (IsMissing(v)) return fallback;
    if (!v.is_number()) {
        Fail(path, "expected " + Describe(r) + Found(v));
        return fallback;
    }
    // Read as double so that a value such as 1e300 can be compared and refused before it is
    // narrowed to float.
    const double d = v.get<double>();
    const bool aboveMin = r.minOpen ? d > r.min : d >= r.min;
    // The last test holds even if the range itself reaches past what a float can store. The
    // fallback is returned as given, without a range check.
    if (!std::isfinite(d) || !aboveMin || d > r.max || std::abs(d) > std::numeric_limits<float>::max()) {
        Fail(path, fmt::format("expected {} (found {})", Describe(r), d));
        return fallback;
    }
    return static_cast<float>(d);
}

float JsonReader::Number(const Json& obj, std::string_view path, std::string_view key, Range r,
                         float fallback) {
    const Json& v = Need(obj, path, key);
    // The path is built only when it can be needed; with a missing value the call returns before
    // using it.
    return Number(v, IsMissing(v) ? std::string() : Join(path, key), r, fallback);
}

float JsonReader::NumberOr(const Json& obj, std::string_view path, std::string_view key, float fallback,
                           Range r) {
    // The fallback covers an absent field silently; a field that is there but wrong still records
    // an error and then gives the fallback too.
    return Has(obj, key) ? Number(obj, path, key, r, fallback) : fallback;
}

int JsonReader::Integer(const Json& v, std::string_view path, int min, int max, int fallback) {
    if (IsMissing(v)) return fallback;
    const std::string expected = fmt::format("expected a whole number from {} to {}", min, max);
    if (!v.is_number()) {
        Fail(path, expected + Found(v));
        return fallback;
    }
    const double d = v.get<double>();
    // Judged by value and not by spelling: 3.0 is accepted as 3, while 3.5 is refused.
    if (!std::isfinite(d) || std::floor(d) != d) {
        Fail(path, fmt::format("{} (found {})", expected, d));
        return fallback;
    }
    // Must come before the cast, since converting a double outside the range of int is undefined.
    // A double holds every 32-bit integer exactly, so the limits compare without rounding.
    if (d < min || d > max) {
        Fail(path, fmt::format("{} (found {})", expected, d));
        return fallback;
    }
    return static_cast<int>(d);
}

int JsonReader::Integer(const Json& obj, std::string_view path, std::string_view key, int min, int max,
                        int fallback) {
    const Json& v = Need(obj, path, key);
    return Integer(v, Join(path, key), min, max, fallback);
}

int JsonReader::IntegerOr(const Json& obj, std::string_view path, std::string_view key, int fallback, int min,
                          int max) {
    return Has(obj, key) ? Integer(obj, path, key, min, max, fallback) : fallback;
}

bool JsonReader::Bool(const Json& obj, std::string_view path, std::string_view key) {
    const Json& v = Need(obj, path, key);
    // A required flag reads as false on failure, so only the recorded error tells it apart from a
    // real false.
    if (IsMissing(v)) return false;
    if (!v.is_boolean()) {
        Fail(Join(path, key), "expected true or false" + Found(v));
        return false;
    }
    return v.get<bool>();
}

bool JsonReader::Bool(const Json& obj, std::string_view path, std::string_view key, bool fallback) {
    if (!Has(obj, key)) return fallback;
    // Has confirmed both the object and the key, so at cannot throw here.
    const Json& v = obj.at(std::string(key));
    if (!v.is_boolean()) {
        Fail(Join(path, key), "expected true or false" + Found(v));
        return fallback;
    }
    return v.get<bool>();
}

std::string JsonReader::String(const Json& v, std::string_view path) {
    if (IsMissing(v)) return {};
    // The type test must come first, because get_ref throws if the value is not a string.
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) {
        Fail(path,
             "expected a non-empty text" + (v.is_string() ? std::string(" (found an empty one)") : Found(v)));
        return {};
    }
    return v.get<std::string>();
}

std::string JsonReader::String(const Json& obj, std::string_view path, std::string_view key) {
    const Json& v = Need(obj, path, key);
    return String(v, Join(path, key));
}

std::string JsonReader::Text(const Json& obj, std::string_view path, std::string_view key) {
    // Unlike String, this accepts an empty text.
    const Json& v = Need(obj, path, key);
    if (IsMissing(v)) return {};
    if (!v.is_string()) {
        Fail(Join(path, key), "expected a text" + Found(v));
        return {};
    }
    return v.get<std::string>();
}

Vector3 JsonReader::Vec3(const Json& v, std::string_view path, double min, double max) {
    if (IsMissing(v)) return {};
    if (!v.is_array() || v.size() != 3) {
        Fail(path, v.is_array() ? fmt::format("expected an array of 3 numbers (found {} entries)", v.size())
                                : "expected an array of 3 numbers" + Found(v));
        return {};
    }
    float c[3] = {0, 0, 0};
    // Each entry is checked under its own path, such as position[1], so several bad entries give
    // several errors.
    for (size_t i = 0; i < 3; ++i) c[i] = Number(v[i], Index(path, i), Range{min, max});
    return {c[0], c[1], c[2]};
}

Vector3 JsonReader::Vec3(const Json& obj, std::string_view path, std::string_view key, double min,
                         double max) {
    const Json& v = Need(obj, path, key);
    return Vec3(v, Join(path, key), min, max);
}

Vector3 JsonReader::Size3(const Json& obj, std::string_view path, std::string_view key, double max) {
    const Json& v = Need(obj, path, key);
    // Falls back to ones, so a failed read still gives sizes above 0.
    if (IsMissing(v)) return {1, 1, 1};
    const std::string p = Join(path, key);
    if (!v.is_array() || v.size() != 3) {
        Fail(p, "expected three sizes above 0 (an array of 3 numbers)");
        return {1, 1, 1};
    }
    float c[3] = {1, 1, 1};
    // A bad entry is replaced alone: [2, -1, 3] with a maximum of 10 gives (2, 1, 3) and one
    // error.
    for (size_t i = 0; i < 3; ++i) c[i] = Number(v[i], Index(p, i), Above(0, max), 1);
    return {c[0], c[1], c[2]};
}

const Json& JsonReader::ArrayValue(const Json& v, std::string_view path, size_t minCount, size_t maxCount) {
    // The result may be empty even if minCount is above 0, so callers should loop over it and not
    // index it unchecked.
    if (IsMissing(v)) return EmptyArray();
    if (!v.is_array() || v.size() < minCount || v.size() > maxCount) {
        std::string expected =
            maxCount == std::numeric_limits<size_t>::max()
                ? (minCount ? fmt::format("expected an array of at least {} entries", minCount)
                            : std::string("expected an array"))
                : fmt::format("expected an array of {} to {} entries", minCount, maxCount);
        Fail(path, expected + (v.is_array() ? fmt::format(" (found {})", v.size()) : Found(v)));
        return EmptyArray();
    }
    return v;
}

const Json& JsonReader::Array(const Json& obj, std::string_view path, std::string_view key, size_t minCount,
                              size_t maxCount) {
    const Json& v = Need(obj, path, key);
    return ArrayValue(v, Join(path, key), minCount, maxCount);
}

std::string JsonReader::Join(std::string_view path, std::string_view key) {
    // At the top level the key stands alone, without a leading dot. With Index this builds paths
    // such as wheels[2].radius.
    if (path.empty()) return std::string(key);
    return fmt::format("{}.{}", path, key);
}

std::string JsonReader::Index(std::string_view path, size_t i) {
    return fmt::format("{}[{}]", path, i);
}

std::string JsonReader::List(const std::vector<std::string_view>& names) {
    std::string s;
    for (std::string_view n : names) {
        if (!s.empty()) s += ", ";
        s += n;
    }
    return s;
}

namespace json_detail {

bool Guard(JsonReader& reader, const std::function<void()>& body) {
    // The library's exceptions derive from std::exception, so their handler has to come first. A
    // true result says only that body ran to its end; errors recorded through Fail may still be
    // waiting in the reader.
    try {
        body();
        return true;
    } catch (const nlohmann::json::exception& e) {
        // A reading function asked for a value of the wrong type: the message names the JSON error class
        // only.
        reader.FailFile(fmt::format("cannot be read (JSON error {})", e.id));
    } catch (const std::exception& e) {
        reader.FailFile(fmt::format("cannot be read ({})", e.what()));
    }
    return false;
}

LoadResult<std::string> ReadWholeFile(const std::string& path) {
    return Io().ReadFile(path);
}

}  // namespace json_detail

}  // namespace engine
