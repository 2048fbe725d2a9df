/*
 * A hand-written scanner reads a column name, '=', then a quoted text or a signed integer, and
 * repeats after each AND. Any mismatch throws std::invalid_argument naming the whole expression.
 * QuotedFilterValue builds the quoted form that the scanner turns back into the same value.
 */
#include "FilterExpression.h"

#include <cctype>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The unsigned char cast keeps isalnum defined for bytes above 127.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

[[noreturn]] void Fail(const std::string& expr, const char* why)
{
    throw std::invalid_argument(std::string("Invalid filter \"") + expr + "\": " + why);
}
}

std::string QuotedFilterValue(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

std::vector<TFilterTerm> ParseFilterExpression(const std::string& expr)
{
    std::vector<TFilterTerm> terms;
    size_t i = 0, n = expr.size();
    auto skipBlanks = [&] { while (i < n && IsBlank(expr[i])) ++i; };

    skipBlanks();
    // An empty or blank-only expression gives no terms instead of failing.
    if (i == n)
        return terms;
    for (;;) {
        TFilterTerm term;
        size_t start = i;
        while (i < n && IsIdentChar(expr[i]))
            ++i;
        if (i == start)
            Fail(expr, "a column name is expected");
        term.column = expr.substr(start, i - start);
        skipBlanks();
        if (i == n || expr[i] != '=')
            Fail(expr, "'=' is expected after the column name");
        ++i;
        skipBlanks();
        if (i < n && expr[i] == '\'') {
            term.quoted = true;
            ++i;
            for (;;) {
                if (i == n)
                    Fail(expr, "a quoted value is not closed");
                if (expr[i] == '\'') {
                    // A doubled quote inside the quotes is one quote: 'O''Brien' gives O'Brien.
                    if (i + 1 < n && expr[i + 1] == '\'') {
                        term.value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                term.value += expr[i++];
            }
        } else {
            size_t vs = i;
            // At most one sign, then digits, kept as text. A lone "-" or "+x" fails the last-digit
            // check, and in "12.5" the ".5" left over then fails the AND check.
            if (i < n && (expr[i] == '-' || expr[i] == '+'))
                ++i;
            while (i < n && std::isdigit(static_cast<unsigned char>(expr[i])))
                ++i;
            if (i == vs || !std::isdigit(static_cast<unsigned char>(expr[i - 1])))
                Fail(expr, "a value must be quoted or a number");
            term.value = expr.substr(vs, i - vs);
        }
        terms.push_back(std::move(term));
        skipBlanks();
        if (i == n)
            break;
        // The joining word, in any case, between blanks.
        if (n - i < 4 || !(std::toupper(static_cast<unsigned char>(expr[i])) == 'A' &&
                           std::toupper(static_cast<unsigned char>(expr[i + 1])) == 'N' &&
                           std::toupper(static_cast<unsigned char>(expr[i + 2])) == 'D') ||
            !IsBlank(expr[i + 3]))
            Fail(expr, "terms must be joined by AND");
        i += 3;
        skipBlanks();
    }
    return terms;
}
