#pragma once
// The summaries of a backlink list: how its IP addresses and page ranks are
// distributed.
#include <string>
#include <vector>

struct TDistributionRow {
    std::string value;    // as it first appeared
    int count = 0;
    std::string percent;  // count / total * 100, two decimals, the locale's decimal separator
    bool operator==(const TDistributionRow&) const = default;
};

// One row per distinct non-empty cell (trimmed, ASCII case ignored), in order
// of first appearance; with `sortByText` sorted as text with ASCII case
// ignored instead (so "10" comes between "1" and "2"). Empty cells count
// nowhere, not even in the total.
std::vector<TDistributionRow> Distribution(const std::vector<std::string>& cells, bool sortByText);

// count / total * 100 as fixed-point text with two decimals; "0.00" when total is 0.
std::string PercentText(int count, int total);
