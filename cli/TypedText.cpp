#include "cli/TypedText.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <utility>

#include "platform/Utf8.hpp"

std::vector<Utf8Decoder::Piece> Utf8Decoder::take(unsigned char byte) {
    std::vector<Piece> pieces;
    pending_.push_back(static_cast<char>(byte));
    const platform::UTF8Unit unit = platform::decodeUTF8(pending_);
    if (unit.cutShort) return pieces;   // more bytes of the character to come
    if (unit.wellFormed) {
        pieces.push_back({unit.code, {}});
    } else if (unit.length == pending_.size()) {
        // `byte` starts nothing.
        pieces.push_back({0, pending_});
    } else {
        // The character begun ends short; `byte` is read afresh.
        pieces.push_back({0, pending_.substr(0, unit.length)});
        pending_.clear();
        for (Piece& piece : take(byte)) pieces.push_back(std::move(piece));
        return pieces;
    }
    pending_.clear();
    return pieces;
}

std::string hexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char b : bytes) {
        if (!out.empty()) out += ' ';
        const auto u = static_cast<unsigned char>(b);
        out += kDigits[u >> 4];
        out += kDigits[u & 0x0F];
    }
    return out;
}

int columnsOf(char32_t c) {
    const auto w = static_cast<wint_t>(c);
    if (c < 0x100 && std::iswcntrl(w)) return 2;
    if (std::iswprint(w)) {
        const int width = ::wcwidth(static_cast<wchar_t>(c));
        return width < 0 ? 0 : width;
    }
    return c > 0xFFFF ? 8 : 7;
}

int cursorRow(std::string_view typed, int promptColumns, int columns) {
    if (columns <= 0) return 0;
    int row = 0, column = 0;
    const auto put = [&](int width) {
        // A character too wide for what is left of the row starts the next one.
        if (column + width > columns && width <= columns) {
            ++row;
            column = 0;
        }
        column += width;
        if (column >= columns) {
            row += column / columns;
            column %= columns;
        }
    };
    put(promptColumns);
    Utf8Decoder decoder;
    const auto place = [&](const Utf8Decoder::Piece& piece) {
        if (!piece.unreadable.empty()) {
            for (std::size_t i = 0; i < piece.unreadable.size(); ++i) put(1);
        } else if (piece.character == '\t') {
            do put(1);
            while (column % 8 != 0);
        } else if (piece.character != '\n') {
            const char32_t c = piece.character;
            const bool printable = !(c < 0x100 && std::iswcntrl(static_cast<wint_t>(c))) &&
                                   std::iswprint(static_cast<wint_t>(c));
            // What is drawn as ^X or \U+XXXX is drawn a column at a time.
            if (printable) put(columnsOf(c));
            else
                for (int i = columnsOf(c); i > 0; --i) put(1);
        }
    };
    for (const char b : typed)
        for (const auto& piece : decoder.take(static_cast<unsigned char>(b))) place(piece);
    if (decoder.pending()) {
        // Bytes of a character cut off by the cursor's place: one column each.
        for (const auto& piece : decoder.take('\0'))
            if (!piece.unreadable.empty()) place(piece);
    }
    return row;
}

bool utf8CharacterType() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

bool useUtf8CharacterType() {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") && utf8CharacterType()) return true;
    if (std::setlocale(LC_CTYPE, "") && utf8CharacterType()) return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}
