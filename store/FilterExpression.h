#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// One term "column = value" of a table filter.
struct TFilterTerm {
    std::string column;
    std::string value;
    bool quoted = false;  // the value stood in single quotes
};

// Parses the filter language of the table cursors: terms "column = value"
// joined by " AND "; a value is a single-quoted text with inner quotes
// doubled, or an unquoted number. Throws std::invalid_argument on anything else.
std::vector<TFilterTerm> ParseFilterExpression(const std::string& expression);

// Builds the single-quoted literal of a filter value, doubling inner quotes.
std::string QuotedFilterValue(const std::string& value);
