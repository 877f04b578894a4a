/*
 * Keeps rules in order and joins their SQL fragments into one text. Rules are shared with callers,
 * so changes made to a rule after adding it show up in the next text built.
 */
#include "lists/PZSearchGroup.hpp"

void PZSearchGroup::addRule(std::shared_ptr<PZSearchRule> rule) {
    rules_.push_back(std::move(rule));
    ++ruleCount_;
}

std::shared_ptr<PZSearchRule> PZSearchGroup::AddRuleWithNumber(std::int32_t number) {
    auto rule = PZSearchRule::searchRuleWithNumber(number);
    addRule(rule);
    return rule;
}

std::shared_ptr<PZSearchRule> PZSearchGroup::ruleWithID(std::int32_t number) const {
    for (const auto& rule : rules_) {
        if (rule->ruleNumber() == number) return rule;
    }
    return nullptr;
}

std::string PZSearchGroup::sqlWithSeperator(const std::string& separator) const {
    std::string text;
    for (const auto& rule : rules_) {
        std::string fragment = rule->sql();
        if (fragment.empty()) continue;
        // Testing the text rather than the index avoids a leading separator when the first rules
        // have no fragment.
        if (!text.empty()) text += " " + separator + " ";
        text += fragment;
    }
    return text;
}
