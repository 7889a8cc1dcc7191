// The date window editor and its field rules (see date_window_editor.h).
//
// The two edit texts always hold the country's separator in positions 3 and 6 once a field is
// accepted, so that the three fields stand at positions 1-2, 4-5 and 7-8 whatever the order.
#include "menu/date_window_editor.h"

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "core/sound_window.h"
#include "dates/date_time.h"
#include "dates/date_window.h"
#include "menu/line_editor.h"
#include "menu/menu_context.h"
#include "platform/system/dos_clock.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

constexpr int FieldColumn = 58;
constexpr int FirstRow = 17;
constexpr int LastRow = 18;
constexpr int FieldWidth = 8;
constexpr int RefusalMilliseconds = 7500;

std::string TwoDigits(int value) { return NumberText(value, 2).Str(); }

// A date format outside the three known orders is taken as month-day-year.
int DateOrder() { return CountrySettings.DateFormat <= 2 ? CountrySettings.DateFormat : 0; }

// Three two-digit fields in the country's order, with the separator between them.
std::string CountryDate(int month, int day, int year) {
  std::string text;
  switch (DateOrder()) {
    case 1: text = TwoDigits(day) + " " + TwoDigits(month) + " " + TwoDigits(year); break;
    case 2: text = TwoDigits(year) + " " + TwoDigits(month) + " " + TwoDigits(day); break;
    default: text = TwoDigits(month) + " " + TwoDigits(day) + " " + TwoDigits(year); break;
  }
  text.resize(FieldWidth, ' ');
  text[2] = CountrySettings.DateSeparator;
  text[5] = CountrySettings.DateSeparator;
  return text;
}

std::string FormatHint() {
  const std::string s(1, CountrySettings.DateSeparator);
  switch (DateOrder()) {
    case 1: return "dd" + s + "mm" + s + "yy";
    case 2: return "yy" + s + "mm" + s + "dd";
    default: return "mm" + s + "dd" + s + "yy";
  }
}

// The date text of a field in the month-day-year order of a message header.
std::string HeaderOrder(const std::string& text) {
  auto field = [&text](size_t from) { return from < text.size() ? text.substr(from, 2) : std::string(); };
  switch (DateOrder()) {
    case 1: return field(3) + "-" + field(0) + "-" + field(6);
    case 2: return field(3) + "-" + field(6) + "-" + field(0);
    default: return text;
  }
}

// Today's date at 23:59: the first date must lie before it, the last date not before it.
MinuteStamp EndOfToday() {
  DosDateTime now = DosNow();
  return MinuteStampOf(TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + TwoDigits(TwoDigitYear(now.Year)),
                       "23:59");
}

void ShowKeysHint() {
  KeysHint(14, "and   edit    [   ] switch [     ] accept or [   ] abort",
           {{12, "\x1A"}, {18, "\x1B"}, {25, "\x18\x19"}, {29, "tab"}, {42, "enter"}, {60, "esc"}}, MenuContext.KeyColour);
}

void RefuseWindow() {
  const auto& name = FrontDoorSetup.SysopFirstName;
  ClearStatusLine();
  WriteAt((47 - name.Length()) / 2 + 1, 25, "Why do you enter such bullshit, " + name.Str() + "?", AttrStatus);
  if (SoundAllowed()) Siren();
  NoticePause(RefusalMilliseconds);
}

enum class FieldResult { GaveUp, Accepted, Switched };

// Why a typed date was refused, for the status line.
std::string RefusalReason(DateFieldVerdict verdict, const std::string& typed) {
  if (verdict == DateFieldVerdict::NoSuchDate) return "no such date: " + typed;
  return "type the date as " + FormatHint();
}

// One pass over one date field: the operator leaves it with Enter on a calendar date (Accepted,
// the shown text written), with another ending key (Switched, unchecked), or gives up. The field
// opens with its text marked, as a proposal; a refused date stays in it for correcting, with the
// reason on the status line.
FieldResult EditDateField(std::string& text, int row, ShortString<16>& shown) {
  KeySet typeable = MakeKeySet({static_cast<uint8_t>(CountrySettings.DateSeparator)});
  AddKeyRange(typeable, '0', '9');
  const KeySet ending = MakeKeySet({KeyTab, KeyEnter, KeyEsc, KeyShiftTab, KeyUp, KeyDown});
  uint8_t colour = MenuContext.DialogColour;
  FieldOpening opening = FieldOpening::Proposal;
  for (;;) {
    shown = "";
    uint8_t key = EditLine(text, FieldWidth, FieldColumn, row, typeable, ending, colour, colour, opening);
    if (text.empty() || key == KeyEsc) return FieldResult::GaveUp;
    if (key != KeyEnter) return FieldResult::Switched;
    DateFields fields;
    const std::string typed = text;
    DateFieldVerdict verdict = NormaliseDateField(text, fields);
    if (verdict != DateFieldVerdict::Accepted) {
      text = typed;
      ShowRefusalReason(RefusalReason(verdict, typed));
      ShowKeysHint();
      opening = FieldOpening::Typed;
      continue;
    }
    WriteAt(FieldColumn, row, text, colour);
    shown = WindowDateText(fields.Day, fields.Month, fields.Year, row == LastRow);
    return FieldResult::Accepted;
  }
}

// The two fields until Enter on a calendar date in the last one; false when the operator gave up.
bool EditBothDates(std::string& first, std::string& last) {
  int row = FirstRow;
  for (;;) {
    bool onFirst = row == FirstRow;
    FieldResult result = onFirst ? EditDateField(first, row, DateWindow.FirstDateText)
                                 : EditDateField(last, row, DateWindow.LastDateText);
    if (result == FieldResult::GaveUp) return false;
    if (result == FieldResult::Accepted && !onFirst) return true;
    row = onFirst ? LastRow : FirstRow;
  }
}

// The field's value by the text-to-integer rule, as the byte it is kept in; false when it does
// not convert.
bool FieldValue(const std::string& field, uint8_t& value) {
  int32_t number = 0;
  if (!TextToInteger(field, number)) return false;
  value = static_cast<uint8_t>(number);
  return true;
}

}  // namespace

bool IsValidDayMonth(const std::string& text) {
  auto field = [&text](size_t from) {
    int32_t value = 0;
    if (from < text.size()) TextToInteger(text.substr(from, 2), value);
    return static_cast<uint8_t>(value);
  };
  int day = field(0), month = field(3), year = field(6);
  if (month < 1 || month > 12) return false;
  static const int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int length = Lengths[month - 1];
  if (month == 2 && CenturyYear(year) % 4 == 0) length = 29;
  return day >= 1 && day <= length;
}

void NormaliseDateField(std::string& text) {
  DateFields fields;
  NormaliseDateField(text, fields);
}

DateFieldVerdict NormaliseDateField(std::string& text, DateFields& fields) {
  const char s = CountrySettings.DateSeparator;
  size_t p = text.find(s);
  size_t q = text.rfind(s);
  if (p == std::string::npos || p == q || q == p + 1) {
    text.clear();
    return DateFieldVerdict::NotADate;
  }
  // Fields in the order typed (month-day-year, day-month-year or year-month-day), each taken off
  // the front with its separator; the last is all that is left.
  std::string rest = text;
  std::string parts[3];
  uint8_t values[3] = {};
  for (int i = 0; i < 3; ++i) {
    size_t end = i < 2 ? rest.find(s) : rest.size();
    parts[i] = rest.substr(0, end);
    std::string field = i < 2 ? parts[i].substr(0, 2) : parts[i];
    if (!FieldValue(field, values[i])) {
      text.clear();
      return DateFieldVerdict::NotADate;
    }
    rest = i < 2 ? rest.substr(end + 1) : std::string();
  }
  int order = DateOrder();
  int yearIndex = order == 2 ? 0 : 2;
  fields.Month = values[order == 0 ? 0 : 1];
  fields.Day = values[order == 0 ? 1 : (order == 1 ? 0 : 2)];
  fields.Year = values[yearIndex];
  // A year of more than two digits is no two-digit year; a byte would keep it modulo 256.
  bool yearFits = parts[yearIndex].size() <= 2;
  std::string canonical = TwoDigits(fields.Day) + "." + TwoDigits(fields.Month) + "." + TwoDigits(fields.Year);
  if (!yearFits) {
    text.clear();
    return DateFieldVerdict::NotADate;
  }
  if (!IsValidDayMonth(canonical.substr(0, 8))) {
    text.clear();
    if (SoundAllowed()) Siren();
    return DateFieldVerdict::NoSuchDate;
  }
  text = CountryDate(fields.Month, fields.Day, fields.Year);
  return DateFieldVerdict::Accepted;
}

void DateWindowEditor() {
  MinuteStamp endOfToday = EndOfToday();
  uint8_t dialog = MenuContext.DialogColour;
  CurrentAttribute = dialog;
  RunOptions.SendWarnings = false;
  DateWindow.WindowSetByOperator = false;
  DrawBox(14, 16, 67, 20, true);
  WriteAt(16, 17, "First possible date in your message base:", dialog);
  WriteAt(17, 18, "Last possible date in your message base:", dialog);
  WriteAt(45, 19, "date format:", MenuContext.NoteColour);
  DosDateTime now = DosNow();
  for (;;) {
    std::string first = CountryDate(1, 1, 85);
    std::string last = CountryDate(now.Month, now.Day, TwoDigitYear(now.Year));
    WriteAt(58, 19, FormatHint(), MenuContext.NoteColour);
    WriteAt(FieldColumn, FirstRow, first, dialog);
    WriteAt(FieldColumn, LastRow, last, dialog);
    ShowKeysHint();
    if (!EditBothDates(first, last)) return;
    MinuteStamp firstStamp = MinuteStampOf(HeaderOrder(first), "00:00");
    MinuteStamp lastStamp = MinuteStampOf(HeaderOrder(last), "23:59");
    // A field left unchecked with Tab can be unreadable (-1); that is no window either.
    bool readable = firstStamp >= 0 && lastStamp >= 0;
    if (readable && firstStamp < endOfToday && lastStamp >= endOfToday && firstStamp < lastStamp) {
      DateWindow.WindowSetByOperator = true;
      RunOptions.SendWarnings = true;
      DateWindow.LatestStamp = lastStamp;
      DateWindow.EarliestStamp = firstStamp;
      return;
    }
    DateWindow.FirstDateText = "";
    DateWindow.LastDateText = "";
    RefuseWindow();
  }
}
