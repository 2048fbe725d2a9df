/*
 * Converts between TDateTime's millisecond count and calendar parts, and between the count and its
 * text form. Encode and Decode work through day numbers counted from 1970-01-01, shifted by
 * kEpochDays so that day zero is 1899-12-30. Now feeds the local clock into Encode, and ToString
 * writes what Decode gives. TryParse reads that text back, checks the parts with ValidParts and
 * only then calls Encode.
 */
#include "uDateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counting from March puts the leap day at the end of the year, so January and February belong
    // to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    // z counts days from 0000-03-01; subtracting before the division makes it round down for
    // negative z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// -25569, since 1899-12-30 lies 25569 days before 1970-01-01.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

bool ValidParts(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // Years outside 1..9999 are refused, which keeps the year at the four digits ToString writes.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1)
        return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int dim = days[mo - 1] + (mo == 2 && leap ? 1 : 0);
    return d <= dim && h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 &&
           ms < 1000;
}
}

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // Nothing is range-checked here: parts are simply summed into the count, so hour 24 gives the
    // next day's midnight.
    int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays;
    int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return TDateTime{days * kMsPerDay + ms};
}

void TDateTime::Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
                       int& msec) const
{
    int64_t days = msecs / kMsPerDay;
    int64_t rest = msecs % kMsPerDay;
    // / and % round toward zero, so msecs = -1 first gives days 0 and rest -1; the adjustment
    // makes that day -1 and rest 86399999, which decodes as 1899-12-29 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    CivilFromDays(days + kEpochDays, year, month, day);
    msec = static_cast<int>(rest % 1000);
    rest /= 1000;
    second = static_cast<int>(rest % 60);
    rest /= 60;
    minute = static_cast<int>(rest % 60);
    hour = static_cast<int>(rest / 60);
}

TDateTime TDateTime::Now()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    // The milliseconds come from the same clock reading as the seconds; the guard covers a
    // negative remainder before 1970.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    return Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, ms < 0 ? 0 : ms);
}

std::string TDateTime::ToString() const
{
    int y, mo, d, h, mi, s, ms;
    Decode(y, mo, d, h, mi, s, ms);
    char buf[40];
    if (ms != 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

bool TDateTime::TryParse(const std::string& text, TDateTime& out)
{
    // Fixed-width digit fields only: no signs, no blanks inside.
    size_t i = 0;
    auto digits = [&](size_t width, int& value) {
        if (i + width > text.size())
            return false;
        value = 0;
        for (size_t k = 0; k < width; ++k) {
            char c = text[i + k];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        i += width;
        return true;
    };
    auto literal = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };

    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (!digits(4, y) || !literal('-') || !digits(2, mo) || !literal('-') || !digits(2, d))
        return false;
    // A date alone ends here; anything after it must be a blank or a T followed by a full
    // hh:nn:ss.
    if (literal(' ') || literal('T')) {
        if (!digits(2, h) || !literal(':') || !digits(2, mi) || !literal(':') || !digits(2, s))
            return false;
        // A fraction, when present, must be exactly three digits.
        if (literal('.') && !digits(3, ms))
            return false;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Only trailing blanks may follow. ValidParts rejects values the digit fields let through,
    // such as month 13 or February 30.
    if (i != text.size() || !ValidParts(y, mo, d, h, mi, s, ms))
        return false;
    out = Encode(y, mo, d, h, mi, s, ms);
    return true;
}
