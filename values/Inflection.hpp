#pragma once
// English singulars by an ordered list of regular-expression rules.

#include <memory>
#include <string>
#include <vector>

class Inflection {
public:
    static Inflection& sharedInflection();

    // The first rule whose pattern matches anywhere (ignoring case) replaces
    // every match by its template; a word no rule matches is returned as it is.
    std::string singularize(const std::string& word) const;

    class Impl;

private:
    Inflection();
    std::unique_ptr<Impl> impl_;
};
