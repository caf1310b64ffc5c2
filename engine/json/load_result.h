// What every loader of a data file returns: the value, or every problem found, never both and never a throw.
//
//     LoadResult<LevelDefinition> r = LoadLevelFile(path);
//     if (!r) { show(r.error); return; }   // r.error: all problems, one per line
//     use(*r);
//
// Each entry of `errors` names the file, the place in it and what was expected, for example
// "content/levels/track_01.json: pieces[3].points[2]: expected an array of 3 numbers". Build results with Ok
// and Fail only, so `errors` and `error` always agree.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

template <class T>
struct LoadResult {
    std::optional<T> value;
    std::vector<std::string> errors;  // every problem, in the order found; empty when value is set
    std::string error;                // the same problems joined by newlines

    bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& operator*() const { return *value; }
    T& operator*() { return *value; }
    const T* operator->() const { return &*value; }
    T* operator->() { return &*value; }

    static LoadResult Ok(T v) {
        LoadResult r;
        r.value = std::move(v);
        return r;
    }
    static LoadResult Fail(std::vector<std::string> problems) {
        LoadResult r;
        if (problems.empty()) problems.push_back("unknown error");
        for (const std::string& p : problems) r.error += (r.error.empty() ? "" : "\n") + p;
        r.errors = std::move(problems);
        return r;
    }
    static LoadResult Fail(std::string problem) { return Fail(std::vector<std::string>{std::move(problem)}); }
    // The problems of another result (of any type), for a loader that stops on a file it depends on.
    template <class U>
    static LoadResult FailWith(const LoadResult<U>& other) {
        return Fail(other.errors);
    }
};

}  // namespace engine
