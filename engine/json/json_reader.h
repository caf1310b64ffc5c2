// The strict reader of the game's data files (levels, cars, their catalogues, the deployment settings, the
// simulated remote configuration). Every content loader starts from it; the player's profile has its own
// lenient reader (game/profile), because it must accept old and damaged documents.
//
// What it guarantees:
//   - Nothing is thrown out of it: every nlohmann error (syntax, a number out of range such as 1e309, a type
//     or range error inside a reading function) becomes an entry of the result.
//   - Every problem is collected, not only the first: getters record the problem and give a fallback, so
//     reading goes on. Each entry reads "<file>: <path>: <what>", the path in JSON terms ("pieces[3].points[2]",
//     "(top level)" for the document itself), e.g.
//         content/levels/track_01.json: pieces[3].points[2]: expected an array of 3 numbers
//   - Messages never quote text from the file: not a string value (it may be a secret such as an ad unit id),
//     not an unknown key (a key and its value may have been swapped). Unknown keys are named by position and
//     the message lists only the keys the format knows (with a "did you mean" when one is close). Numbers out
//     of range are shown, they are never secret.
//
// A loader, in full:
//
//     LoadResult<Thing> ParseThing(const std::string& text, const std::string& file) {
//         return ReadJson<Thing>(text, file, [](JsonReader& r, const Json& doc) {
//             Thing t;
//             r.Keys(doc, "", {"name", "size", "parts"});             // an object with only these keys
//             t.name = r.String(doc, "", "name");                     // required, non-empty
//             t.size = r.NumberOr(doc, "", "size", 1, 0.1f, 100);     // optional, default 1, within 0.1..100
//             const Json& parts = r.Array(doc, "", "parts", 1, 64);   // 1 to 64 entries
//             for (size_t i = 0; i < parts.size(); ++i)
//                 t.parts.push_back(r.Vec3(parts[i], JsonReader::Index("parts", i), -1000, 1000));
//             if (r.ok() && t.size > 50 && t.parts.size() > 8)
//                 r.Fail("size", "expected at most 50 with 9+ parts");
//             return t;
//         });
//     }
//     LoadResult<Thing> LoadThing(const std::string& path) { return LoadJsonFile<Thing>(path, ...same...); }
//
// `path` arguments are the JSON path of the object being read ("" for the top level); `key` is the member. A
// getter on a member that is missing records "missing field" once; getters handed that missing value record
// nothing more. Cross-field checks run best when the fields read cleanly: test `r.ok()` or compare
// `errorCount()` before and after a part.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/load_result.h"
#include "engine/math/vector.h"

namespace engine {

using Json = nlohmann::ordered_json;

class JsonReader {
  public:
    explicit JsonReader(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }

    // The document, or nothing with one recorded error: "<file>: not valid JSON (syntax error at line L,
    // column C)" or "(a number too large at line L, column C)". The text is never quoted.
    std::optional<Json> Parse(std::string_view text);

    // Records "<file>: <path>: <what>". Reading goes on.
    void Fail(std::string_view path, std::string_view what);
    // Records "<file>: <what>" (a problem of the whole file).
    void FailFile(std::string_view what);
    bool ok() const { return errors_.empty(); }
    size_t errorCount() const { return errors_.size(); }
    const std::vector<std::string>& errors() const { return errors_; }
    // `value` when nothing was recorded, otherwise every recorded problem.
    template <class T>
    LoadResult<T> Finish(T value) const {
        return ok() ? LoadResult<T>::Ok(std::move(value)) : LoadResult<T>::Fail(errors_);
    }

    // ---- objects and members ----
    // Checks that `obj` is an object (else records "expected an object" and returns false) and records every
    // member whose key is not in `known`.
    bool Keys(const Json& obj, std::string_view path, std::initializer_list<std::string_view> known);
    static bool Has(const Json& obj, std::string_view key);
    // The member; when missing (or `obj` is no object) records it and returns a stand-in that later getters
    // accept silently.
    const Json& Need(const Json& obj, std::string_view path, std::string_view key);
    // A required member that must be an object (the stand-in otherwise).
    const Json& Object(const Json& obj, std::string_view path, std::string_view key);
    // True for the stand-in of a missing or refused member.
    static bool IsMissing(const Json& v);

    // ---- numbers ----
    // Within [min, max] (or (min, max] with MinOpen), finite, and small enough for a float.
    struct Range {
        double min = -1e9, max = 1e9;
        bool minOpen = false;  // min itself is refused ("above min")
    };
    static Range Above(double min, double max = std::numeric_limits<float>::max()) {
        return {min, max, true};
    }
    float Number(const Json& v, std::string_view path, Range range, float fallback = 0);
    float Number(const Json& v, std::string_view path, double min = -1e9, double max = 1e9) {
        return Number(v, path, Range{min, max}, 0.0f);
    }
    float Number(const Json& obj, std::string_view path, std::string_view key, Range range,
                 float fallback = 0);
    float Number(const Json& obj, std::string_view path, std::string_view key, double min, double max) {
        return Number(obj, path, key, Range{min, max});
    }
    // Optional member: `fallback` when absent.
    float NumberOr(const Json& obj, std::string_view path, std::string_view key, float fallback, Range range);
    float NumberOr(const Json& obj, std::string_view path, std::string_view key, float fallback, double min,
                   double max) {
        return NumberOr(obj, path, key, fallback, Range{min, max});
    }
    // A whole number (1.0 counts, 1.5 does not).
    int Integer(const Json& v, std::string_view path, int min, int max, int fallback = 0);
    int Integer(const Json& obj, std::string_view path, std::string_view key, int min, int max,
                int fallback = 0);
    int IntegerOr(const Json& obj, std::string_view path, std::string_view key, int fallback, int min,
                  int max);

    // ---- other values ----
    bool Bool(const Json& obj, std::string_view path, std::string_view key);                 // required
    bool Bool(const Json& obj, std::string_view path, std::string_view key, bool fallback);  // optional
    // A non-empty string.
    std::string String(const Json& v, std::string_view path);
    std::string String(const Json& obj, std::string_view path, std::string_view key);
    // Any string, the empty one too.
    std::string Text(const Json& obj, std::string_view path, std::string_view key);
    // [x, y, z], each within [min, max].
    Vector3 Vec3(const Json& v, std::string_view path, double min = -1e9, double max = 1e9);
    Vector3 Vec3(const Json& obj, std::string_view path, std::string_view key, double min = -1e9,
                 double max = 1e9);
    // [x, y, z], each above 0 and at most max.
    Vector3 Size3(const Json& obj, std::string_view path, std::string_view key, double max = 1e9);
    // An array of minCount to maxCount entries (an empty array on failure).
    const Json& Array(const Json& obj, std::string_view path, std::string_view key, size_t minCount,
                      size_t maxCount = std::numeric_limits<size_t>::max());
    const Json& ArrayValue(const Json& v, std::string_view path, size_t minCount,
                           size_t maxCount = std::numeric_limits<size_t>::max());
    // One of a fixed set of names: "expected one of a, b, c".
    template <class E>
    E Choice(const Json& obj, std::string_view path, std::string_view key,
             std::initializer_list<std::pair<std::string_view, E>> choices, E fallback) {
        const Json& v = Need(obj, path, key);
        if (IsMissing(v)) return fallback;
        if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            for (const auto& [name, e] : choices)
                if (s == name) return e;
        }
        std::vector<std::string_view> names;
        for (const auto& c : choices) names.push_back(c.first);
        Fail(Join(path, key), "expected one of " + List(names));
        return fallback;
    }

    // ---- paths ----
    static std::string Join(std::string_view path, std::string_view key);  // "a" + "b" -> "a.b"
    static std::string Index(std::string_view path, size_t i);             // "a" + 2 -> "a[2]"
    // "a, b, c"
    static std::string List(const std::vector<std::string_view>& names);
    // "a number from 0 to 3", "a number above 0", ... (the text used in "expected ..." messages)
    static std::string Describe(Range range);

  private:
    std::string file_;
    std::vector<std::string> errors_;
};

// Parses `text` (named `file` in messages) and hands the document to `read`, which fills in the value with
// the reader's getters. Anything thrown inside `read` becomes an error too. The result holds every problem.
template <class T>
LoadResult<T> ReadJson(std::string_view text, const std::string& file,
                       const std::function<T(JsonReader&, const Json&)>& read);
// The same for a file read through the platform (engine/platform/platform.h).
template <class T>
LoadResult<T> LoadJsonFile(const std::string& path, const std::function<T(JsonReader&, const Json&)>& read);

// Out of line, type-independent parts of the two templates.
namespace json_detail {
// Runs `body`, turning any exception into an error of `reader`; false when something was thrown.
bool Guard(JsonReader& reader, const std::function<void()>& body);
LoadResult<std::string> ReadWholeFile(const std::string& path);
}  // namespace json_detail

template <class T>
LoadResult<T> ReadJson(std::string_view text, const std::string& file,
                       const std::function<T(JsonReader&, const Json&)>& read) {
    JsonReader reader(file);
    std::optional<Json> doc = reader.Parse(text);
    if (!doc) return LoadResult<T>::Fail(reader.errors());
    std::optional<T> value;
    json_detail::Guard(reader, [&] { value = read(reader, *doc); });
    if (!value || !reader.ok()) return LoadResult<T>::Fail(reader.errors());
    return LoadResult<T>::Ok(std::move(*value));
}

template <class T>
LoadResult<T> LoadJsonFile(const std::string& path, const std::function<T(JsonReader&, const Json&)>& read) {
    LoadResult<std::string> text = json_detail::ReadWholeFile(path);
    if (!text) return LoadResult<T>::FailWith(text);
    return ReadJson<T>(*text, path, read);
}

}  // namespace engine
