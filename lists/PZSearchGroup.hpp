#pragma once
// A numbered group of rules of a saved search (group 0 is the outer group),
// holding its rules in the order they were added.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/PZSearchRule.hpp"

class PZSearchGroup {
public:
    explicit PZSearchGroup(std::int32_t number = 0) : groupNumber_(number) {}
    static std::shared_ptr<PZSearchGroup> searchGroupWithID(std::int32_t number) {
        return std::make_shared<PZSearchGroup>(number);
    }

    std::int32_t groupNumber() const { return groupNumber_; }
    std::int32_t ruleCount() const { return ruleCount_; }
    const std::vector<std::shared_ptr<PZSearchRule>>& rules() const { return rules_; }

    void addRule(std::shared_ptr<PZSearchRule> rule);
    // A new rule of that number, added.
    std::shared_ptr<PZSearchRule> AddRuleWithNumber(std::int32_t number);
    // The first rule of that number, or null.
    std::shared_ptr<PZSearchRule> ruleWithID(std::int32_t number) const;

    // The fragments of the rules in order, joined by " <separator> "; rules
    // without a fragment are left out. Empty text when none has one.
    std::string sqlWithSeperator(const std::string& separator) const;

private:
    std::int32_t groupNumber_ = 0;
    std::int32_t ruleCount_ = 0;
    std::vector<std::shared_ptr<PZSearchRule>> rules_;
};
