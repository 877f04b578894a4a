#include "platform/XMLCharacters.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Utf8.hpp"

namespace platform::xmlchars {

namespace {

// ---- finding what needs a look ----

// The bytes that may need a look: kRaw for a C0 control but tab, line feed
// and carriage return, and for every byte from 0x80 on (part of a character
// of several bytes, or of none); kAmpersand for "&" (a character reference
// in a document). Every other byte is a character every document carries.
constexpr std::uint8_t kRaw = 1, kAmpersand = 2;
constexpr std::array<std::uint8_t, 256> kLook = [] {
    std::array<std::uint8_t, 256> look{};
    for (std::size_t b = 0; b < 256; ++b) {
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b >= 0x80) look[b] = kRaw;
        if (b == '&') look[b] = kAmpersand;
    }
    return look;
}();

// The place of the first byte from `at` on that needs a look (with
// `Ampersand`, "&" too); the text's size when there is none. Sixteen bytes
// are compared at a time where the processor can.
template <bool Ampersand>
std::size_t nextToLookAt(std::string_view text, std::size_t at) {
    const char* const p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t'), lineFeed = _mm_set1_epi8('\n'), carriageReturn = _mm_set1_epi8('\r');
    const __m128i ampersand = _mm_set1_epi8('&');
    // One bit for each of the sixteen bytes at `q` that needs a look.
    const auto look = [&](const char* q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // A signed comparison: every byte from 0x80 on is below the space too.
        const __m128i below = _mm_cmplt_epi8(v, space);
        const __m128i carried =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lineFeed)), _mm_cmpeq_epi8(v, carriageReturn));
        __m128i m = _mm_andnot_si128(carried, below);
        if constexpr (Ampersand) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, ampersand));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
    };
    for (; n - at >= 32; at += 32) {
        const std::uint32_t found = look(p + at) | (look(p + at + 16) << 16);
        if (found) return at + static_cast<std::size_t>(__builtin_ctz(found));
    }
    for (; n - at >= 16; at += 16)
        if (const std::uint32_t found = look(p + at)) return at + static_cast<std::size_t>(__builtin_ctz(found));
#endif
    constexpr std::uint8_t wanted = Ampersand ? (kRaw | kAmpersand) : kRaw;
    for (; at < n; ++at)
        if (kLook[static_cast<unsigned char>(p[at])] & wanted) return at;
    return n;
}

// ---- writing the replacements ----

// The text copied with stand-ins: nothing is allocated until the first one.
class Rewrite {
public:
    explicit Rewrite(std::string_view text) : text_(text) {}
    void replace(std::size_t at, std::size_t length, char32_t standIn) {
        if (!out_) {
            out_.emplace();
            out_->reserve(text_.size() + 16);
        }
        out_->append(text_.substr(copied_, at - copied_));
        appendUTF8(*out_, standIn);
        copied_ = at + length;
    }
    std::optional<std::string> result() {
        if (out_) out_->append(text_.substr(copied_));
        return std::move(out_);
    }

private:
    std::string_view text_;
    std::size_t copied_ = 0;
    std::optional<std::string> out_;
};

// How bytes that make no UTF-8 character are read: each run of them as
// one stand-in (a text going out), or each byte as its letter (a text read
// from a reply: windows1252Character).
enum class IllFormed { StandIn, Letter };

// The raw bytes at `at` (a byte kLook marks kRaw): one character or one run
// of bytes that makes none, given as its stand-in when XML cannot carry it
// (or, read as letters, the byte's letter). Answers where the next look starts.
template <IllFormed Bytes>
std::size_t rewriteRaw(std::string_view text, std::size_t at, Rewrite& rewrite) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        rewrite.replace(at, 1, standIn(byte));
        return at + 1;
    }
    if constexpr (Bytes == IllFormed::Letter) {
        const UTF8Unit unit = decodeUTF8OrWindows1252(text.substr(at));
        // A letter is a character XML carries (U+0080 to U+00FF, windows-1252's),
        // and so is the character a surrogate pair encodes (U+10000 on).
        if (!unit.wellFormed) rewrite.replace(at, unit.length, unit.code);
        else if (!carried(unit.code)) rewrite.replace(at, unit.length, standIn(unit.code));
        return at + unit.length;
    } else {
        const UTF8Unit unit = decodeUTF8Repairing(text.substr(at));
        // A surrogate pair goes as the character it encodes; an ill-formed
        // run reads U+FFFD, which XML carries: its stand-in all the same.
        if (unit.surrogatePair) rewrite.replace(at, unit.length, unit.code);
        else if (!unit.wellFormed || !carried(unit.code)) rewrite.replace(at, unit.length, standIn(unit.code));
        return at + unit.length;
    }
}

// ---- character references ----

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// A character reference at `at` ("&#65;", "&#x41;"): its length and the code
// point it names (numbers beyond U+10FFFF read as 0x110000). None when the
// bytes there are no reference.
struct Reference {
    std::size_t length = 0;
    char32_t code = 0;
};
std::optional<Reference> referenceAt(std::string_view text, std::size_t at) {
    if (!startsWith(text, at, "&#")) return std::nullopt;
    std::size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t digitsFrom = i;
    std::uint32_t code = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else break;
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (i == digitsFrom || i >= text.size() || text[i] != ';') return std::nullopt;
    return Reference{i + 1 - at, code};
}

// Whether a place of a document lies in a CDATA section, a comment or a
// processing instruction, where "&#" is text and no reference. Asked of
// places in document order, it reads the markup only as far as the place
// asked of, going on from where it stopped the last time: a document whose
// references need no stand-in is never read for it at all.
class LiteralSections {
public:
    explicit LiteralSections(std::string_view document) : document_(document) {}

    bool contain(std::size_t at) {
        while (read_ < at) {
            if (closing_.empty()) {
                const std::size_t open = document_.find('<', read_);
                if (open == std::string_view::npos || open >= at) {
                    read_ = at;
                    break;
                }
                std::string_view opening;
                for (const auto& [opens, closes] : kSections)
                    if (startsWith(document_, open, opens)) {
                        opening = opens;
                        closing_ = closes;
                        break;
                    }
                read_ = open + std::max<std::size_t>(opening.size(), 1);
            } else {
                // What closes the section holds no "&": it closes before `at`, or after it.
                const std::size_t close = document_.find(closing_, read_);
                if (close == std::string_view::npos || close >= at) {
                    read_ = at;
                    break;
                }
                read_ = close + closing_.size();
                closing_ = {};
            }
        }
        return !closing_.empty();
    }

private:
    static constexpr std::pair<std::string_view, std::string_view> kSections[] = {
        {"<![CDATA[", "]]>"}, {"<!--", "-->"}, {"<?", "?>"}};
    std::string_view document_;
    std::size_t read_ = 0;
    std::string_view closing_;   // what ends the section the place read up to lies in; empty outside one
};

// The readable form of a UTF-8 document (see readableDocument).
std::optional<std::string> readableUTF8(std::string_view document) {
    Rewrite rewrite(document);
    LiteralSections literal(document);
    const std::size_t n = document.size();
    for (std::size_t i = nextToLookAt<true>(document, 0); i < n; i = nextToLookAt<true>(document, i)) {
        if (document[i] != '&') {
            i = rewriteRaw<IllFormed::Letter>(document, i, rewrite);
            continue;
        }
        const std::optional<Reference> reference = referenceAt(document, i);
        if (!reference) {
            ++i;
            continue;
        }
        if (!carried(reference->code) && !literal.contain(i))
            rewrite.replace(i, reference->length, standIn(reference->code));
        i += reference->length;
    }
    return rewrite.result();
}

// ---- encodings ----

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A document's XML declaration (see declarationStart): where the value of
// its encoding stands, between its quotes.
struct DeclaredEncoding {
    std::size_t at = 0;
    std::size_t length = 0;
};
std::optional<DeclaredEncoding> declaredEncoding(std::string_view document) {
    const std::size_t at = declarationStart(document);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = document.find("?>", at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view declaration = document.substr(0, end);
    const std::size_t name = declaration.find("encoding", at);
    if (name == std::string_view::npos) return std::nullopt;
    const std::size_t open = declaration.find_first_of("\"'", name);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return DeclaredEncoding{open + 1, close - open - 1};
}

// An encoding name as XML writes one: a letter, then letters, digits, ".", "_" and "-".
bool encodingName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// A byte that makes no character of the encoding reads as U+FFFD (ICU's own
// substitute is U+001A for some encodings, a control XML cannot carry).
void toReplacementCharacter(const void*, UConverterToUnicodeArgs* arguments, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return;   // the converter being reset, closed or cloned
    *status = U_ZERO_ERROR;
    static const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(arguments, &replacement, 1, 0, status);
}

}  // namespace

namespace {

template <IllFormed Bytes>
std::string carriableText(std::string_view text) {
    Rewrite rewrite(text);
    for (std::size_t i = nextToLookAt<false>(text, 0); i < text.size(); i = nextToLookAt<false>(text, i))
        i = rewriteRaw<Bytes>(text, i, rewrite);
    std::optional<std::string> out = rewrite.result();
    return out ? std::move(*out) : std::string(text);
}

}  // namespace

std::string carriable(std::string_view text) { return carriableText<IllFormed::StandIn>(text); }

std::string carriableAsRead(std::string_view text) { return carriableText<IllFormed::Letter>(text); }

namespace {

// Whether "<?xml" and white space start at `at`: a document's declaration,
// where the document starts.
bool declarationOpensAt(std::string_view document, std::size_t at) {
    return startsWith(document, at, "<?xml") && at + 5 < document.size() && space(document[at + 5]);
}

// Whether a whole XML declaration stands at `at`, as the grammar has it:
// "<?xml", white space, version="1.n" (either quote), then only what the
// encoding and standalone declarations are written with (names, "=",
// quotes, white space) up to "?>".
bool wholeDeclarationAt(std::string_view document, std::size_t at) {
    if (!declarationOpensAt(document, at)) return false;
    std::size_t i = at + 5;
    const auto skipSpace = [&] {
        while (i < document.size() && space(document[i])) ++i;
    };
    skipSpace();
    if (!startsWith(document, i, "version")) return false;
    i += 7;
    skipSpace();
    if (i >= document.size() || document[i] != '=') return false;
    ++i;
    skipSpace();
    if (i >= document.size() || (document[i] != '"' && document[i] != '\'')) return false;
    const char quote = document[i++];
    if (!startsWith(document, i, "1.")) return false;
    i += 2;
    const std::size_t digits = i;
    while (i < document.size() && document[i] >= '0' && document[i] <= '9') ++i;
    if (i == digits || i >= document.size() || document[i] != quote) return false;
    // The rest is short: a declaration of a few hundred bytes is no declaration.
    constexpr std::size_t kRest = 256;
    for (const std::size_t end = std::min(document.size(), i + 1 + kRest); ++i < end;) {
        const char c = document[i];
        if (c == '?') return startsWith(document, i, "?>");
        const bool written = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-' || c == '=' || c == '"' || c == '\'' || space(c);
        if (!written) return false;
    }
    return false;
}

}  // namespace

std::size_t declarationStart(std::string_view document) {
    // A UTF-8 byte-order mark at the very start is the document's own.
    const std::size_t from = startsWith(document, 0, "\xEF\xBB\xBF") ? 3 : 0;
    // A document that starts with its declaration is read from there, whatever
    // its content holds.
    if (declarationOpensAt(document, from)) return from;
    // Otherwise only a declaration that no document can hold counts: outside
    // CDATA sections, comments and processing instructions (where a reply
    // may hold one as its content), read from the start. The last one: the
    // text before it may show one (a web page, a warning quoting a reply),
    // the reply after it cannot.
    std::size_t found = std::string_view::npos;
    LiteralSections literal(document);
    constexpr std::string_view kOpening = "<?xml";
    for (std::size_t at = document.find(kOpening, from); at != std::string_view::npos;
         at = document.find(kOpening, at + kOpening.size()))
        if (wholeDeclarationAt(document, at) && !literal.contain(at)) found = at;
    return found;
}

std::optional<std::string> otherEncoding(std::string_view document) {
    // A byte-order mark of UTF-32 or UTF-16, or the first bytes of "<?xml" in
    // one of them (a document in UTF-16 without either is not XML).
    if (startsWith(document, 0, std::string_view("\0\0\xFE\xFF", 4)) ||
        startsWith(document, 0, std::string_view("\xFF\xFE\0\0", 4)))
        return "UTF-32";
    if (startsWith(document, 0, "\xFE\xFF") || startsWith(document, 0, "\xFF\xFE")) return "UTF-16";
    if (startsWith(document, 0, std::string_view("\0\0\0<", 4))) return "UTF-32BE";
    if (startsWith(document, 0, std::string_view("<\0\0\0", 4))) return "UTF-32LE";
    if (startsWith(document, 0, std::string_view("\0<\0?", 4))) return "UTF-16BE";
    if (startsWith(document, 0, std::string_view("<\0?\0", 4))) return "UTF-16LE";
    const std::optional<DeclaredEncoding> declared = declaredEncoding(document);
    if (!declared) return std::nullopt;
    const std::string_view name = document.substr(declared->at, declared->length);
    const std::string lower = lowerCase(name);
    if (lower == "utf-8" || lower == "utf8") return std::nullopt;
    // Named so while its bytes are of 8 bits: not in it (the XML library says so).
    for (const char* wide : {"utf-16", "utf16", "utf-32", "utf32", "ucs-2", "ucs2", "ucs-4", "ucs4", "iso-10646-ucs-"})
        if (lower.rfind(wide, 0) == 0) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> documentInUTF8(std::string_view document, const std::string& encoding, std::string* problem) {
    const auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    // Only a name of an encoding reaches the converter's lookup, never a path or anything else.
    if (!encodingName(encoding)) return refuse("The document's encoding is not named as XML names one.");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding.c_str(), &status), ucnv_close);
    if (U_FAILURE(status) || !converter) return refuse("The document's encoding \"" + encoding + "\" is not known.");
    ucnv_setToUCallBack(converter.get(), toReplacementCharacter, nullptr, nullptr, nullptr, &status);
    if (document.size() > static_cast<std::size_t>(INT32_MAX))
        return refuse("The document is too long to be read in its encoding \"" + encoding + "\".");
    const icu::UnicodeString text(document.data(), static_cast<int32_t>(document.size()), converter.get(), status);
    if (U_FAILURE(status) || text.isBogus())
        return refuse("The document could not be read in its encoding \"" + encoding + "\".");
    std::string out;
    text.toUTF8String(out);
    if (const std::optional<DeclaredEncoding> declared = declaredEncoding(out))
        out.replace(declared->at, declared->length, "UTF-8");
    return out;
}

Readable readableDocument(std::string_view document) {
    Readable readable;
    if (const std::optional<std::string> encoding = otherEncoding(document)) {
        std::optional<std::string> utf8 = documentInUTF8(document, *encoding, &readable.problem);
        if (!utf8) return readable;
        std::optional<std::string> replaced = readableUTF8(*utf8);
        readable.replaced = replaced ? std::move(replaced) : std::move(utf8);
        return readable;
    }
    readable.replaced = readableUTF8(document);
    return readable;
}

}  // namespace platform::xmlchars
