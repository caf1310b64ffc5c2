// The strict JSON reader of content files: every problem collected with its file and path, nothing thrown, no
// value or unknown key repeated in a message.
#include "engine/json/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Json;
using engine::JsonReader;

// Holds one field for each sort of read that ReadPart exercises. The initial size is 0 while
// ReadPart's fallback is 1, so a test that sees 1 knows the value came from the reader and not
// from this initialiser.
struct Part {
    std::string name;
    float size = 0;
    int count = 0;
    bool on = false;
    engine::Vector3 at;
    std::vector<engine::Vector3> points;
    enum class Kind { Road, Loop } kind = Kind::Road;
};

// Runs straight through with no early return: a failed read records its problem in r and the next
// field is still tried, which is how one pass yields the full list. The order of these calls is
// the order of the messages, and the tests compare that order exactly.
Part ReadPart(JsonReader& r, const Json& doc) {
    Part p;
    // The unknown-field message repeats this list in the order written here, so reordering it
    // changes expected text.
    r.Keys(doc, "", {"name", "size", "count", "on", "at", "points", "kind"});
    p.name = r.String(doc, "", "name");
    p.size = r.NumberOr(doc, "", "size", 1, 0.5, 10);
    p.count = r.Integer(doc, "", "count", 0, 5);
    p.on = r.Bool(doc, "", "on", false);
    p.at = r.Vec3(doc, "", "at", -100, 100);
    // With four entries the tests expect only the count message, although one entry is also bad.
    // The loop below therefore relies on a rejected array coming back with nothing to walk.
    const Json& pts = r.Array(doc, "", "points", 1, 3);
    // The path grows in steps: Index gives points[1] for the second entry, and Vec3 adds the
    // component, giving points[1][1].
    for (size_t i = 0; i < pts.size(); ++i)
        p.points.push_back(r.Vec3(pts[i], JsonReader::Index("points", i)));
    // The names appear in the error message in this order; Road is the value used when the text
    // matches neither.
    p.kind =
        r.Choice(doc, "", "kind", {{"road", Part::Kind::Road}, {"loop", Part::Kind::Loop}}, Part::Kind::Road);
    return p;
}

// The path is only a label for messages, since the text is handed over directly.
engine::LoadResult<Part> Parse(const std::string& text) {
    return engine::ReadJson<Part>(text, "content/parts/a.json", ReadPart);
}

TEST(JsonReader, ReadsAGoodFileWithItsDefaults) {
    // 2.0 has no fraction, so it passes as the integer 2. Leaving out size and on exercises both
    // optional reads.
    auto r = Parse(R"({"name": "A", "count": 2.0, "at": [1, 2, 3], "points": [[0, 0, 0]], "kind": "loop"})");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r->name, "A");
    EXPECT_EQ(r->size, 1);  // optional, its default
    EXPECT_EQ(r->count, 2);
    EXPECT_FALSE(r->on);
    EXPECT_EQ(r->at, engine::Vector3(1, 2, 3));
    EXPECT_EQ(r->kind, Part::Kind::Loop);
    EXPECT_TRUE(r.errors.empty());
}

TEST(JsonReader, CollectsEveryProblemWithFileAndPath) {
    // Each of the seven fields is wrong in one way. The string inside points[1] goes unreported
    // because the array's length is refused first.
    auto r = Parse(R"({"name": "", "size": 20, "count": 1.5, "on": 1, "at": [1, 2],
                       "points": [[0, 0, 0], [1, "x", 2], [0, 0, 0], [0, 0, 0]], "kind": "lop"})");
    ASSERT_FALSE(r.ok());
    const std::vector<std::string> expected = {
        "content/parts/a.json: name: expected a non-empty text (found an empty one)",
        "content/parts/a.json: size: expected a number from 0.5 to 10 (found 20)",
        "content/parts/a.json: count: expected a whole number from 0 to 5 (found 1.5)",
        "content/parts/a.json: on: expected true or false (found a number)",
        "content/parts/a.json: at: expected an array of 3 numbers (found 2 entries)",
        "content/parts/a.json: points: expected an array of 1 to 3 entries (found 4)",
        "content/parts/a.json: kind: expected one of road, loop",
    };
    // Comparing whole vectors pins the order and the number of messages as well as their wording.
    EXPECT_EQ(r.errors, expected);
    // The joined form holds them all, one per line.
    EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), static_cast<long>(expected.size() - 1));

    // Two points is an allowed length, so here the bad component itself is reached and reported.
    auto nested = Parse(R"({"name": "A", "count": 0, "at": [0, 0, 0], "points": [[0, 0, 0], [1, "x", 2]],
                            "kind": "road"})");
    ASSERT_EQ(nested.errors.size(), 1u) << nested.error;
    EXPECT_EQ(nested.errors[0],
              "content/parts/a.json: points[1][1]: expected a number from -1000000000 to 1000000000 (found a "
              "string)");
}

TEST(JsonReader, MissingFieldsAreReportedOnceAndTheTopLevelByName) {
    // The absent size and on raise nothing. The absent points gives one line, with no follow-up
    // about its entries.
    auto r = Parse(R"({"count": 1})");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.errors, (std::vector<std::string>{"content/parts/a.json: name: missing field",
                                                  "content/parts/a.json: at: missing field",
                                                  "content/parts/a.json: points: missing field",
                                                  "content/parts/a.json: kind: missing field"}));
    auto array = Parse("[1, 2]");
    ASSERT_FALSE(array.ok());
    EXPECT_EQ(array.errors.front(), "content/parts/a.json: (top level): expected an object (found an array)");
}

TEST(JsonReader, UnknownKeysAreNamedByPlaceAndNeverRepeated) {
    // A value typed where a key belongs (an ad unit id, say) must not reach a message or a log.
    auto r = Parse(R"({"name": "A", "count": 0, "at": [0, 0, 0], "points": [[0, 0, 0]], "kind": "road",
                       "ca-app-pub-1234/5678": "name", "sise": 2})");
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(r.errors.size(), 2u) << r.error;
    EXPECT_EQ(r.error.find("ca-app-pub"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("sise"), std::string::npos) << r.error;
    // Places count from 1 in the order of the text: name, count, at, points and kind are five, so
    // the stray key is the 6th.
    EXPECT_EQ(r.errors[0],
              "content/parts/a.json: (top level): unknown field, the 6th of this object (expected one of "
              "name, size, "
              "count, on, at, points, kind)");
    EXPECT_NE(r.errors[1].find("the 7th of this object"), std::string::npos) << r.errors[1];
    // The hint quotes the known key, not the misspelt one that was typed.
    EXPECT_NE(r.errors[1].find("did you mean \"size\"?"), std::string::npos) << r.errors[1];
}

TEST(JsonReader, BrokenTextIsAnErrorWithItsPlaceNeverAThrow) {
    // The expected text is a fragment looked up with find, so a row may stop before the column or
    // leave out the path.
    struct Case {
        const char* text;
        const char* expected;
    };
    // 1e309 is beyond the largest double, about 1.8e308, so it is well-formed JSON that still
    // cannot be stored. The byte ff cannot occur in UTF-8. In the first row the text to keep
    // private stands before the fault, where a quoted excerpt would show it.
    const Case cases[] = {
        {"{\"name\": \"secret-value\",\n \"size\": }",
         "content/parts/a.json: not valid JSON (syntax error at line 2"},
        {"{\"name\": \"A\",\n \"size\": 1e309}",
         "content/parts/a.json: not valid JSON (a number too large at line 2"},
        {"{\"name\": \"A\", \"size\": -1e309}", "a number too large at line 1"},
        {"", "content/parts/a.json: not valid JSON (syntax error at line 1, column 1)"},
        {"{\"name\": \"\xff\"}", "content/parts/a.json: not valid JSON (syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine::LoadResult<Part> r;
        ASSERT_NO_THROW(r = Parse(c.text));
        ASSERT_FALSE(r.ok());
        ASSERT_EQ(r.errors.size(), 1u) << r.error;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find("secret-value"), std::string::npos) << r.error;
    }
}

TEST(JsonReader, AnErrorThrownInsideAReadingFunctionBecomesAFileError) {
    // A careless reading function asks nlohmann for the wrong type: caught, reported, not thrown.
    auto r = engine::ReadJson<int>("{\"a\": \"text\"}", "content/x.json",
                                   [](JsonReader&, const Json& doc) { return doc.at("a").get<int>(); });
    ASSERT_FALSE(r.ok());
    // nlohmann throws its type error 302 when a string is asked for as an int; only that number
    // reaches the message.
    EXPECT_EQ(r.error, "content/x.json: cannot be read (JSON error 302)");
    auto missingFile = engine::LoadJsonFile<Part>("/no/such/folder/a.json", ReadPart);
    ASSERT_FALSE(missingFile.ok());
    EXPECT_NE(missingFile.error.find("/no/such/folder/a.json: cannot be read"), std::string::npos)
        << missingFile.error;
}

}  // namespace
