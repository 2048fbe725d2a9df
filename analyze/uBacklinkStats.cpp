/*
 * Turns the backlink table's cell texts into count-and-percent rows. Distribution merges
 * duplicates by their trimmed ASCII upper-case form and counts each against the number of
 * non-empty cells. PercentText formats each share in the user's locale.
 */
#include "uBacklinkStats.h"

#include "uStrings.h"

#include <QLocale>

#include <algorithm>
#include <unordered_map>

std::string PercentText(int count, int total)
{
    // For example, 3 of 8 gives 37.5, shown as "37.50", or "37,50" where the decimal separator is
    // a comma.
    const double percent = total > 0 ? static_cast<double>(count) / total * 100.0 : 0.0;
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(percent, 'f', 2).toStdString();
}

std::vector<TDistributionRow> Distribution(const std::vector<std::string>& cells, bool sortByText)
{
    std::vector<TDistributionRow> rows;
    std::unordered_map<std::string, size_t> rowOf;  // folded text -> index in rows
    int total = 0;
    for (const std::string& cell : cells) {
        const std::string value = Trim(cell);
        if (value.empty())
            continue;
        ++total;
        // The first spelling seen becomes the row's value. A later one, such as "abc" after "ABC",
        // only raises that row's count.
        auto [at, added] = rowOf.emplace(UpperCaseAscii(value), rows.size());
        if (added)
            rows.push_back({value, 0, {}});
        ++rows[at->second].count;
    }
    if (sortByText)
        std::sort(rows.begin(), rows.end(), [](const TDistributionRow& a, const TDistributionRow& b) {
            // Byte order of the folded texts; std::string compares bytes unsigned.
            return UpperCaseAscii(a.value) < UpperCaseAscii(b.value);
        });
    for (auto& row : rows)
        row.percent = PercentText(row.count, total);
    return rows;
}
