#include "Like.h"

#include <algorithm>
#include <QList>
#include <sqlite3.h>
#include <vector>

namespace store {

namespace {

struct Token
{
    enum Kind
    {
        Literal,
        AnyOne,
        Digit,
        Set,
        Star
    } kind = Literal;
    char32_t ch = 0;                                   // Literal (case-folded)
    std::vector<std::pair<char32_t, char32_t>> ranges; // Set (case-folded)
    bool negated = false;                              // Set
};

char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

std::vector<char32_t> codePoints(const QString &text)
{
    std::vector<char32_t> out;
    out.reserve(size_t(text.size()));
    for (char32_t c : text.toUcs4())
        out.push_back(fold(c));
    return out;
}

// A pattern compiled once and reused for every row of a statement.
struct Pattern
{
    std::vector<Token> tokens;
    bool matchesAll = false; // the pattern is only stars: every non-Null value matches

    explicit Pattern(const QString &text)
    {
        const std::vector<char32_t> p = codePoints(text);
        for (size_t i = 0; i < p.size(); ++i) {
            Token t;
            const char32_t c = p[i];
            if (c == U'*') {
                if (!tokens.empty() && tokens.back().kind == Token::Star)
                    continue;
                t.kind = Token::Star;
            } else if (c == U'?') {
                t.kind = Token::AnyOne;
            } else if (c == U'#') {
                t.kind = Token::Digit;
            } else if (c == U'[') {
                size_t j = i + 1;
                Token set;
                set.kind = Token::Set;
                if (j < p.size() && p[j] == U'!') {
                    set.negated = true;
                    ++j;
                }
                const size_t start = j;
                // A "]" right after the opening (or "!") is a member, not the end.
                while (j < p.size() && (p[j] != U']' || j == start))
                    ++j;
                if (j >= p.size()) {
                    // No closing bracket: the "[" stands for itself.
                    t.ch = c;
                } else {
                    for (size_t k = start; k < j; ++k) {
                        if (k + 2 < j && p[k + 1] == U'-') {
                            set.ranges.emplace_back(std::min(p[k], p[k + 2]), std::max(p[k], p[k + 2]));
                            k += 2;
                        } else {
                            set.ranges.emplace_back(p[k], p[k]);
                        }
                    }
                    i = j;
                    t = std::move(set);
                }
            } else {
                t.ch = c;
            }
            tokens.push_back(std::move(t));
        }
        matchesAll = tokens.size() == 1 && tokens.front().kind == Token::Star;
    }

    static bool one(const Token &t, char32_t c)
    {
        switch (t.kind) {
        case Token::Literal:
            return t.ch == c;
        case Token::AnyOne:
            return true;
        case Token::Digit:
            return c >= U'0' && c <= U'9';
        case Token::Set: {
            bool in = false;
            for (const auto &[lo, hi] : t.ranges) {
                if (c >= lo && c <= hi) {
                    in = true;
                    break;
                }
            }
            return in != t.negated;
        }
        case Token::Star:
            break;
        }
        return false;
    }

    // Every token but the star takes exactly one character, so the classic backtrack-to-last-star
    // scan is exact and linear in practice.
    bool match(const std::vector<char32_t> &s) const
    {
        if (matchesAll)
            return true;
        size_t ti = 0, si = 0;
        size_t starToken = size_t(-1), starText = 0;
        while (si < s.size()) {
            if (ti < tokens.size() && tokens[ti].kind == Token::Star) {
                starToken = ti++;
                starText = si;
            } else if (ti < tokens.size() && one(tokens[ti], s[si])) {
                ++ti;
                ++si;
            } else if (starToken != size_t(-1)) {
                ti = starToken + 1;
                si = ++starText;
            } else {
                return false;
            }
        }
        while (ti < tokens.size() && tokens[ti].kind == Token::Star)
            ++ti;
        return ti == tokens.size();
    }
};

void destroyPattern(void *p)
{
    delete static_cast<Pattern *>(p);
}

// like(pattern, value): SQLite passes the right-hand side of "x LIKE y" first.
void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto *pattern = static_cast<Pattern *>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        pattern = new Pattern(QString::fromUtf8(text, sqlite3_value_bytes(argv[0])));
        sqlite3_set_auxdata(context, 0, pattern, destroyPattern);
        // SQLite may have dropped it at once; fetch it back so we never use a freed pointer.
        pattern = static_cast<Pattern *>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            const auto *again = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
            Pattern local(QString::fromUtf8(again, sqlite3_value_bytes(argv[0])));
            const auto *value = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
            sqlite3_result_int(
                context, local.match(codePoints(QString::fromUtf8(value, sqlite3_value_bytes(argv[1])))));
            return;
        }
    }
    if (pattern->matchesAll) {
        sqlite3_result_int(context, 1);
        return;
    }
    const auto *value = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(context,
                       pattern->match(codePoints(QString::fromUtf8(value, sqlite3_value_bytes(argv[1])))));
}

} // namespace

bool likeMatch(const QString &pattern, const QString &value)
{
    if (pattern.isNull() || value.isNull())
        return false;
    return Pattern(pattern).match(codePoints(value));
}

namespace {

int compareUtf8NoCase(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    const auto *x = static_cast<const unsigned char *>(a);
    const auto *y = static_cast<const unsigned char *>(b);
    // Plain ASCII on both sides (the usual case): the same order as SQLite's own NOCASE.
    const int common = std::min(lengthA, lengthB);
    int i = 0;
    for (; i < common; ++i) {
        const unsigned char cx = x[i];
        const unsigned char cy = y[i];
        if ((cx | cy) & 0x80)
            break;
        const int fx = (cx >= 'A' && cx <= 'Z') ? cx + 32 : cx;
        const int fy = (cy >= 'A' && cy <= 'Z') ? cy + 32 : cy;
        if (fx != fy)
            return fx - fy;
    }
    if (i == common && !(i < lengthA && (x[i] & 0x80)) && !(i < lengthB && (y[i] & 0x80)))
        return lengthA - lengthB;
    return compareNoCase(QString::fromUtf8(reinterpret_cast<const char *>(x + i), lengthA - i),
                         QString::fromUtf8(reinterpret_cast<const char *>(y + i), lengthB - i));
}

} // namespace

int compareNoCase(const QString &a, const QString &b)
{
    const std::vector<char32_t> x = codePoints(a);
    const std::vector<char32_t> y = codePoints(b);
    const size_t common = std::min(x.size(), y.size());
    for (size_t i = 0; i < common; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

bool registerNoCase(sqlite3 *db)
{
    return sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, compareUtf8NoCase) == SQLITE_OK;
}

bool registerLike(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr) ==
           SQLITE_OK;
}

} // namespace store
