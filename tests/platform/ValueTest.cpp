/*
 * Checks how a Value converts to a number, a truth value and a string, how look-ups that find
 * nothing answer, and when two values are equal; each test builds its own values and shares no
 * state.
 */
#include <gtest/gtest.h>

#include "platform/Value.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Value;

TEST(Value, ConversionsFollowTheNumberAndStringRules) {
    struct Case {
        // Text gives its leading number after any spaces ("12abc" is 12), 0 if it has none, and
        // INT64_MAX when too large; 3.75 truncates to 3.
        Value v;
        std::int64_t i;
        bool b;
        std::string s;
    } cases[] = {
        {Value("12abc"), 12, true, "12abc"},
        {Value("  -7"), -7, true, "  -7"},
        {Value("abc"), 0, false, "abc"},
        {Value("YES"), 0, true, "YES"},
        {Value("0"), 0, false, "0"},
        {Value(true), 1, true, "1"},
        {Value(3.75), 3, true, "3.75"},
        {Value(42), 42, true, "42"},
        {Value(), 0, false, ""},
        {Value("99999999999999999999999"), INT64_MAX, true, "99999999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.description());
        EXPECT_EQ(c.v.integerValue(), c.i);
        // Not derivable from the integer: "YES" is true though it reads as 0.
        EXPECT_EQ(c.v.boolValue(), c.b);
        EXPECT_EQ(c.v.stringValue(), c.s);
    }
}

TEST(Value, DictionaryAndArrayAccessNeverThrow) {
    Value d(Dictionary{{"a", Value(Array{Value(1), Value("x")})}, {"b", Value(2.5)}});
    EXPECT_EQ(d["a"].at(1).string(), "x");
    EXPECT_TRUE(d["missing"].isNull());
    EXPECT_TRUE(d["a"].at(9).isNull());
    // Indexing a number by key gives null too, so chained look-ups need no type check first.
    EXPECT_TRUE(Value(5)["a"].isNull());
    EXPECT_EQ(d.count(), 2u);
    EXPECT_EQ(d.description(), R"({"a" = (1, "x"); "b" = 2.5})");
}

TEST(Value, EqualityIsDeepAndNumeric) {
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value(2), Value("2"));
    // The 1 and 1.0 inside the arrays must match as they do at the top level.
    EXPECT_EQ(Value(Array{Value(1), Value(Dictionary{{"k", Value("v")}})}),
              Value(Array{Value(1.0), Value(Dictionary{{"k", Value("v")}})}));
    EXPECT_NE(Value(Dictionary{{"k", Value(1)}}), Value(Dictionary{{"k", Value(2)}}));
}
