/*
 * Tests TDateTime, a signed millisecond count from 1899-12-30 00:00:00, through fixed anchor
 * dates, walks across several centuries, strict parsing, ordering and the local clock. Encode
 * builds the count from calendar fields and Decode splits it back. ToString writes yyyy-mm-dd
 * hh:mm:ss and adds three zero-padded milliseconds only when they are non-zero. TryParse must
 * accept exactly those forms or a date alone, and must leave its output untouched when it refuses.
 */
#include "uDateTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {
constexpr int64_t kDay = 86400000;

// Calendar fields in Decode's argument order, compared and printed as one value in assertions.
struct TParts {
    int y, mo, d, h, mi, s, ms;
};

bool operator==(const TParts& a, const TParts& b)
{
    return a.y == b.y && a.mo == b.mo && a.d == b.d && a.h == b.h && a.mi == b.mi && a.s == b.s && a.ms == b.ms;
}

std::ostream& operator<<(std::ostream& os, const TParts& p)
{
    return os << p.y << '-' << p.mo << '-' << p.d << ' ' << p.h << ':' << p.mi << ':' << p.s << '.' << p.ms;
}

TParts DecodeParts(const TDateTime& dt)
{
    TParts p{};
    dt.Decode(p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
    return p;
}

TDateTime EncodeParts(const TParts& p)
{
    return TDateTime::Encode(p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
}

// Starts each output at 777 and checks it afterwards, so a TryParse that writes to its output
// before failing is caught.
void ExpectRejected(const std::vector<std::string>& texts)
{
    for (const auto& text : texts) {
        TDateTime out{777};
        EXPECT_FALSE(TDateTime::TryParse(text, out)) << '"' << text << "\" gave " << out.ToString();
        EXPECT_EQ(out.msecs, 777) << '"' << text << "\" changed the output";
    }
}

// Known day numbers (days after 1899-12-30) anchor the calendar arithmetic to
// the values older data files hold.
struct TKnownDate {
    TParts parts;
    int64_t msecs;
    std::string text;
};

// Worked anchor: 2000-01-01 is day 36526, which is 2 days to 1900-01-01 plus 100 years of 365 days
// plus the 24 leap days from 1904 to 1996. Counts before zero are negative and must decode as
// earlier days, so -1 is the last millisecond of 1899-12-29 and not of the zero day.
const std::vector<TKnownDate> kKnownDates = {
    {{1899, 12, 30, 0, 0, 0, 0}, 0, "1899-12-30 00:00:00"},
    {{1899, 12, 31, 0, 0, 0, 0}, kDay, "1899-12-31 00:00:00"},
    {{1900, 1, 1, 0, 0, 0, 0}, 2 * kDay, "1900-01-01 00:00:00"},
    {{1900, 2, 28, 0, 0, 0, 0}, 60 * kDay, "1900-02-28 00:00:00"},
    {{1900, 3, 1, 0, 0, 0, 0}, 61 * kDay, "1900-03-01 00:00:00"},  // 1900 has no Feb 29
    {{2000, 1, 1, 0, 0, 0, 0}, 36526 * kDay, "2000-01-01 00:00:00"},
    {{2000, 2, 29, 6, 0, 0, 0}, (36526 + 59) * kDay + 6 * 3600000LL, "2000-02-29 06:00:00"},
    {{2024, 2, 29, 12, 34, 56, 789}, 45351 * kDay + ((12 * 60 + 34) * 60 + 56) * 1000LL + 789,
     "2024-02-29 12:34:56.789"},
    {{2024, 3, 1, 0, 0, 0, 10}, 45352 * kDay + 10, "2024-03-01 00:00:00.010"},
    {{2024, 3, 1, 0, 0, 0, 1}, 45352 * kDay + 1, "2024-03-01 00:00:00.001"},
    {{1999, 12, 31, 23, 59, 59, 999}, 36526 * kDay - 1, "1999-12-31 23:59:59.999"},
    {{1899, 12, 29, 23, 59, 59, 999}, -1, "1899-12-29 23:59:59.999"},
    {{1800, 1, 1, 0, 0, 0, 0}, -36522 * kDay, "1800-01-01 00:00:00"},
    {{1, 1, 1, 0, 0, 0, 0}, -693593 * kDay, "0001-01-01 00:00:00"},
    {{9999, 12, 31, 23, 59, 59, 999}, 2958466 * kDay - 1, "9999-12-31 23:59:59.999"},
};
}  // namespace

TEST(DateTime, ZeroIsDecemberThirtieth1899)
{
    TDateTime zero;
    EXPECT_TRUE(zero.IsZero());
    EXPECT_EQ(zero.msecs, 0);
    EXPECT_EQ(zero.ToString(), "1899-12-30 00:00:00");
    EXPECT_EQ(DecodeParts(zero), (TParts{1899, 12, 30, 0, 0, 0, 0}));
    // A single millisecond past the zero instant already counts as non-zero.
    EXPECT_FALSE(TDateTime::Encode(1899, 12, 30, 0, 0, 0, 1).IsZero());
}

TEST(DateTime, KnownDatesEncodeDecodeAndPrint)
{
    for (const auto& c : kKnownDates) {
        SCOPED_TRACE(c.text);
        TDateTime dt = EncodeParts(c.parts);
        EXPECT_EQ(dt.msecs, c.msecs);
        // Decode and ToString start from the stored count rather than from Encode's result, so an
        // Encode error cannot hide a matching Decode error.
        EXPECT_EQ(DecodeParts(TDateTime{c.msecs}), c.parts);
        EXPECT_EQ(TDateTime{c.msecs}.ToString(), c.text);
        TDateTime parsed{12345};
        ASSERT_TRUE(TDateTime::TryParse(c.text, parsed));
        EXPECT_EQ(parsed.msecs, c.msecs);
    }
}

TEST(DateTime, EveryValueSurvivesDecodeAndText)
{
    // Walk four centuries around the zero date with an odd stride, so that
    // every month, leap rule and time of day is met with varying milliseconds.
    const int64_t from = TDateTime::Encode(1700, 1, 1).msecs;
    const int64_t to = TDateTime::Encode(2300, 12, 31).msecs;
    // The stride is 3 days 07:13:17.123, which is not a whole number of days, hours or seconds, so
    // each sample lands on a new time of day and a new millisecond value.
    const int64_t stride = 3 * kDay + 7 * 3600000LL + 13 * 60000LL + 17 * 1000 + 123;
    int checked = 0;
    for (int64_t ms = from; ms <= to; ms += stride, ++checked) {
        TDateTime dt{ms};
        ASSERT_EQ(EncodeParts(DecodeParts(dt)).msecs, ms) << dt.ToString();
        TDateTime back;
        ASSERT_TRUE(TDateTime::TryParse(dt.ToString(), back)) << dt.ToString();
        ASSERT_EQ(back.msecs, ms) << dt.ToString();
    }
    // About 219,500 days at about 3.3 days per step gives roughly 66,000 samples; the floor
    // catches a stride or range change that shrinks the walk.
    EXPECT_GT(checked, 50000);
}

TEST(DateTime, ConsecutiveDaysNeverSkipOrRepeat)
{
    // Decoding day n and n+1 must give adjacent calendar dates.
    TParts prev = DecodeParts(TDateTime::Encode(1600, 1, 1));
    // Works in whole days: each bound is an Encode at midnight, so dividing by kDay is exact, even
    // for the negative counts before 1899.
    for (int64_t day = TDateTime::Encode(1600, 1, 2).msecs / kDay; day < TDateTime::Encode(2401, 1, 1).msecs / kDay; ++day) {
        TParts cur = DecodeParts(TDateTime{day * kDay});
        bool sameMonth = cur.y == prev.y && cur.mo == prev.mo && cur.d == prev.d + 1;
        bool newMonth = cur.d == 1 && ((cur.y == prev.y && cur.mo == prev.mo + 1) ||
                                       (cur.y == prev.y + 1 && cur.mo == 1 && prev.mo == 12));
        ASSERT_TRUE(sameMonth || newMonth) << prev << " -> " << cur;
        // Leaving February checks the Gregorian rule over 1600 to 2400. February must end on the
        // 29th in 1600, 2000 and 2400, and on the 28th in 1700, 1800, 1900 and 2100 to 2300.
        if (newMonth && prev.mo == 2) {
            bool leap = (prev.y % 4 == 0 && prev.y % 100 != 0) || prev.y % 400 == 0;
            ASSERT_EQ(prev.d, leap ? 29 : 28) << prev.y;
        }
        prev = cur;
    }
}

TEST(DateTime, TryParseAcceptsTheWrittenFormsAndADateAlone)
{
    struct Case {
        std::string text;
        TParts parts;
    };
    const std::vector<Case> cases = {
        {"2024-02-29", {2024, 2, 29, 0, 0, 0, 0}},
        {"2024-02-29 00:00:00", {2024, 2, 29, 0, 0, 0, 0}},
        {"2023-12-31 23:59:59", {2023, 12, 31, 23, 59, 59, 0}},
        {"2023-12-31 23:59:59.999", {2023, 12, 31, 23, 59, 59, 999}},
        {"2023-12-31 23:59:59.000", {2023, 12, 31, 23, 59, 59, 0}},
        {"2000-02-29 01:02:03.004", {2000, 2, 29, 1, 2, 3, 4}},
        {"1899-12-30", {1899, 12, 30, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TDateTime out;
        ASSERT_TRUE(TDateTime::TryParse(c.text, out)) << c.text;
        EXPECT_EQ(DecodeParts(out), c.parts) << c.text;
    }
}

TEST(DateTime, TryParseRejectsAnythingElse)
{
    // Each text breaks one rule: a missing or extra part, a day the month or year lacks, a field
    // without its exact digit count, another separator, an hour above 23, a minute or second above
    // 59, year 0, or trailing text.
    const std::vector<std::string> bad = {
        "",
        "   ",
        "abc",
        "2024",
        "2024-02",
        "2023-02-29",             // not a leap year
        "1900-02-29",             // century, not a leap year
        "2024-02-30",
        "2024-04-31",
        "2024-13-01",
        "2024-00-10",
        "2024-01-00",
        "0000-01-01",
        "2024-1-05",
        "24-01-05",
        "2024/01/05",
        "05.01.2024",
        "2024-01-05x",
        "2024-01-05 12:00",
        "2024-01-05 24:00:00",
        "2024-01-05 12:60:00",
        "2024-01-05 12:00:60",
        "2024-01-05 1:00:00",
        "2024-01-05 12:00:00.5",
        "2024-01-05 12:00:00.12",
        "2024-01-05 12:00:00.1234",
        "2024-01-05 12:00:00.",
        "2024-01-05 12:00:00 pm",
        "2024-01-05 12:00:00,123",
        "2024-01--5",
        "-024-01-05",
    };
    ExpectRejected(bad);
}

TEST(DateTime, TryParseRejectsSignsAndBlanksInsideFields)
{
    // Each field is exactly its digits; a sign or blank in one is a typing
    // slip, not a date-time, and must not be read as another value.
    const std::vector<std::string> bad = {
        "2024- 1-05",
        "2024-+1-05",
        "+024-01-05",
        "2024-01-05 +1:00:00",
        "2024-01-05 12: 0:00",
        "2024-01-05 12:00:00.+12",
        "2024-01-05 12:00:00. 12",
    };
    ExpectRejected(bad);
}

TEST(DateTime, OrderFollowsTime)
{
    TDateTime a = TDateTime::Encode(2024, 2, 29, 23, 59, 59, 999);
    TDateTime b = TDateTime::Encode(2024, 3, 1);
    EXPECT_LT(a, b);
    // One millisecond separates the last instant of a leap day from the next midnight. A time
    // before zero sorts below TDateTime{}, so ordering follows the signed count.
    EXPECT_EQ(b.msecs - a.msecs, 1);
    EXPECT_LT(TDateTime::Encode(1899, 12, 29, 23, 59, 59, 999), TDateTime{});
}

TEST(DateTime, NowIsLocalWallClockTime)
{
    std::time_t before = std::time(nullptr);
    TDateTime now = TDateTime::Now();
    std::time_t after = std::time(nullptr);
    std::tm lo{}, hi{};
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    TDateTime low = TDateTime::Encode(lo.tm_year + 1900, lo.tm_mon + 1, lo.tm_mday, lo.tm_hour, lo.tm_min, lo.tm_sec);
    // time() truncates to whole seconds while Now keeps milliseconds, so the upper bound takes the
    // last millisecond of the later second. Both bounds go through localtime_r, so Now must give
    // local time.
    TDateTime high = TDateTime::Encode(hi.tm_year + 1900, hi.tm_mon + 1, hi.tm_mday, hi.tm_hour, hi.tm_min, hi.tm_sec, 999);
    EXPECT_LE(low, now);
    EXPECT_LE(now, high);
}
