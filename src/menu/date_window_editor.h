// The date window editor of the option menu: the operator replaces the default window of
// plausible message dates by a first and a last possible date, typed in the country's date order
// and checked as calendar dates; and the field rules it checks them by.
#pragma once

#include <cstdint>
#include <string>

// Warnings go off while it runs; an accepted window (first date not after today, last date not
// before today, first before last) sets the DateWindow and switches the warnings on again. Esc or
// an empty date leaves the window as it was and the warnings off.
void DateWindowEditor();

// The date of a field, once NormaliseDateField has accepted it.
struct DateFields {
  uint8_t Day = 0;
  uint8_t Month = 0;
  uint8_t Year = 0;  // two digits
};

// What NormaliseDateField made of a text.
enum class DateFieldVerdict : uint8_t {
  Accepted,
  NotADate,    // not three numbers between the separators, or a year of more than two digits
  NoSuchDate,  // three numbers, but the calendar has no such day
};

// Reads the three fields of a typed date in the country's order (separated by its date
// separator) and rewrites the text as two digits each ("1-2-90" becomes "01-02-90"). A text that
// is no calendar date becomes empty (the siren sounds when the calendar refuses it).
void NormaliseDateField(std::string& text);
DateFieldVerdict NormaliseDateField(std::string& text, DateFields& fields);

// text is "dd.mm.yy": a day of the month's length and a month 1 to 12 (29 February in a year
// divisible by four).
bool IsValidDayMonth(const std::string& text);
