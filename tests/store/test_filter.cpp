/*
 * Tests the filter-expression parser and its quoting helper. Table-driven cases give
 * ParseFilterExpression strings and compare the terms it returns, and malformed strings must raise
 * std::invalid_argument. QuotedFilterValue output is checked both literally and by parsing it back
 * inside a larger expression. Describe flattens a term list into one string, so a single EXPECT_EQ
 * compares column, value and the quoted flag of every term and prints the difference readably.
 */
#include "FilterExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// One parse case: the input text and the terms it must yield, in order.
struct TParseCase {
    std::string expression;
    std::vector<TFilterTerm> terms;
};

// Renders each term as [column|value|q or n], so {"a","1",false} gives "[a|1|n]" and an empty list
// gives "".
std::string Describe(const std::vector<TFilterTerm>& terms)
{
    std::string out;
    for (const auto& t : terms)
        out += "[" + t.column + "|" + t.value + "|" + (t.quoted ? "q" : "n") + "]";
    return out;
}
}  // namespace

TEST(FilterExpression, ParsesTerms)
{
    // The cases fix these rules. Inside quotes a doubled quote is one quote, and AND is plain
    // text. The AND separator matches in any letter case, and blanks or tabs around tokens are
    // dropped. An unquoted value is an optional minus and digits with quoted false. Blank input
    // yields no terms.
    const std::vector<TParseCase> cases = {
        {"profile_id = '3'", {{"profile_id", "3", true}}},
        {"dir_parent = 0", {{"dir_parent", "0", false}}},
        {"dir_parent = -12", {{"dir_parent", "-12", false}}},
        {"a = ''", {{"a", "", true}}},
        {"a = ''''", {{"a", "'", true}}},
        {"category_name = 'Bob''s Links'", {{"category_name", "Bob's Links", true}}},
        {"category_name = 'Rock AND Roll'", {{"category_name", "Rock AND Roll", true}}},
        {"a = 'x = ''y'' AND z = ''w'''", {{"a", "x = 'y' AND z = 'w'", true}}},
        {"a = ' padded '", {{"a", " padded ", true}}},
        {"a = 'Ünïcödé'", {{"a", "Ünïcödé", true}}},
        {"profile_id = '3' AND setting_name = 'k'", {{"profile_id", "3", true}, {"setting_name", "k", true}}},
        {"profile_id = '3' and setting_name = 'k'", {{"profile_id", "3", true}, {"setting_name", "k", true}}},
        {"profile_id = '3' And setting_name = 'k'", {{"profile_id", "3", true}, {"setting_name", "k", true}}},
        {"a = 1 AND b = 'Rock AND Roll' AND c = 2",
         {{"a", "1", false}, {"b", "Rock AND Roll", true}, {"c", "2", false}}},
        {"  a='x'   AND\tb =  7  ", {{"a", "x", true}, {"b", "7", false}}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        std::vector<TFilterTerm> got;
        // ASSERT_NO_THROW returns from the test on the first throw, so the remaining cases are not
        // run against a failing parser.
        ASSERT_NO_THROW(got = ParseFilterExpression(c.expression)) << c.expression;
        EXPECT_EQ(Describe(got), Describe(c.terms)) << c.expression;
    }
}

TEST(FilterExpression, RejectsMalformedExpressions)
{
    // Every entry must be refused, not parsed into something partial or different.
    const std::vector<std::string> bad = {
        "a = 'x",                 // quote never closed
        "a = 'x''",               // the last quote is a doubled one
        "a = 'x' AND b = 'y",
        "= 'x'",
        "'x' = a",
        "a 'x'",
        "a == 'x'",
        "a = x",
        "a = \"x\"",
        "a = 1.5",
        "a = -",
        "a = 5x",
        "a =",
        "a",
        "a = 'x' b = 'y'",
        "a = 'x' OR b = 'y'",
        "a = 'x' AND",
        "a = 'x' AND ",
        "a = 'x' AND AND b = 'y'",
        "a = 'x' ANDb = 'y'",
        "a = 'x' ; DROP TABLE profiles",
        "a = 'x')",
        "(a = 'x')",
        "a.b = 'x'",
    };
    for (const auto& expression : bad) {
        // A parse that returns records a failure showing what it produced; an exception other than
        // invalid_argument is not caught here and fails the test.
        try {
            auto terms = ParseFilterExpression(expression);
            ADD_FAILURE() << '"' << expression << "\" parsed as " << Describe(terms);
        } catch (const std::invalid_argument&) {
        }
    }
}

TEST(FilterExpression, QuotedValueDoublesInnerQuotes)
{
    struct Case {
        std::string value;
        std::string quoted;
    };
    // Each inner quote is doubled and the whole is wrapped in quotes, so "'" becomes four quotes
    // and "''" becomes six.
    const std::vector<Case> cases = {
        {"", "''"},
        {"plain", "'plain'"},
        {"Bob's Links", "'Bob''s Links'"},
        {"'", "''''"},
        {"''", "''''''"},
        {"Rock AND Roll", "'Rock AND Roll'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedFilterValue(c.value), c.quoted) << c.value;
}

TEST(FilterExpression, QuotedValueComesBackUnchanged)
{
    // Whatever a user types as a name must select exactly that name.
    const std::vector<std::string> values = {
        "", " ", "'", "''", "'start", "end'", "Bob's Links", "Rock AND Roll", "a' AND b = 'c",
        "x = 'y'", "tab\there", "line\nbreak", "Ünïcödé ' AND ' ÉÈ", "100%", "--", ";",
    };
    for (const auto& v : values) {
        // A second term follows the quoted value, so any value that escaped its quotes would
        // change the term count or the second term.
        std::string expression = "category_name = " + QuotedFilterValue(v) + " AND profile_id = " + QuotedFilterValue("3");
        std::vector<TFilterTerm> terms;
        ASSERT_NO_THROW(terms = ParseFilterExpression(expression)) << expression;
        ASSERT_EQ(terms.size(), 2u) << expression;
        EXPECT_EQ(terms[0].value, v) << expression;
        EXPECT_TRUE(terms[0].quoted);
        EXPECT_EQ(terms[1].value, "3");
    }
}
