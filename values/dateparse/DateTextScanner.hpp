#pragma once

// The scanner of the date-text parser and the token readers its actions share.
// The scanner tries every form of the grammar at the cursor, in order, and
// takes the longest match (the earlier form on a tie); the matched bytes are
// the token, and the form's action applies it to the time record.

#include <cstdint>
#include <string>
#include <vector>

#include "values/dateparse/ParsedTime.hpp"

// Largest number a token reader gives; longer digit runs saturate here.
constexpr int64_t kNumberLimit = 1'000'000'000'000'000;  // 1e15
// Relative amounts are kept within plus or minus this bound.
constexpr int64_t kRelativeLimit = kNumberLimit;

struct DateTextScanner {
    std::vector<char> text;  // the trimmed text, followed by zero bytes
    size_t length = 0;       // bytes of trimmed text
    size_t cursor = 0;
    size_t tokenStart = 0;
    ParseMessages* messages = nullptr;
    ParsedTime* time = nullptr;
};

// Consumes one token and applies it. Returns false at the end of input.
bool scanToken(DateTextScanner& scanner);

void addParseError(DateTextScanner& scanner, const char* message);
void addParseWarning(DateTextScanner& scanner, const char* message);

// A position inside a token's text: [at, end).
struct TokenCursor {
    const char* at;
    const char* end;
};

int64_t readNumber(TokenCursor& cursor, int maxDigits, int* digitsOut = nullptr);
int64_t readSignedNumber(TokenCursor& cursor, int maxDigits);
double readFraction(TokenCursor& cursor, int maxChars);
int64_t readMeridian(TokenCursor& cursor, int64_t hour);
void skipDaySuffix(TokenCursor& cursor);
int64_t readMonth(TokenCursor& cursor);
int64_t readRelativeWord(TokenCursor& cursor, int32_t* behaviourOut);
int32_t offsetTextToMinutes(TokenCursor& cursor);
int32_t readZone(TokenCursor& cursor, ParsedTime& time, int32_t* isDaylightOut, int* notFoundOut);

// Saturating addition into a relative amount.
void addRelativeAmount(int64_t& field, int64_t amount);
