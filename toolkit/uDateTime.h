#pragma once
#include <compare>
#include <cstdint>
#include <string>

// A calendar date with a time of day, local wall-clock time, counted in whole
// milliseconds from 1899-12-30 00:00:00.000 (the zero date-time). Whole
// milliseconds keep every stored value exact through its text form.
struct TDateTime {
    int64_t msecs = 0;

    static TDateTime Now();
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0, int msec = 0);
    void Decode(int& year, int& month, int& day, int& hour, int& minute, int& second,
                int& msec) const;

    // "yyyy-mm-dd hh:nn:ss", with ".zzz" when the milliseconds are not zero.
    std::string ToString() const;
    // Accepts the form ToString writes, and a date alone; false on anything else.
    static bool TryParse(const std::string& text, TDateTime& out);

    bool IsZero() const { return msecs == 0; }
    auto operator<=>(const TDateTime&) const = default;
};
