// The printed list of known offenders and the way it reaches paper. There is no PRN device on the
// host: the text goes to the standard input of the print spooler `lp` found on PATH, started
// directly; without one (or when it refuses the job) it is written to ZELVORA.PRN in the message
// base directory.
//
// The text is UTF-8 with CR LF line ends and form feeds; every character of the records is shown
// as its code page 437 glyph, so no control character of a stranger's name reaches the printer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "netmail/netmail_records.h"

// Pages of 50 records after six empty lines; the first page opens with the title, the date and
// time of printing and an underline; every page ends with a form feed.
std::string PrintedOffenderList(const std::vector<OffenderRecord>& records, std::string_view displayName,
                                std::string_view dateTimeText);

// One record as a line of plain UTF-8 text, without line end: name, address, the date of the
// offending message in one column, and the board. Control characters show as "?".
std::string OffenderTextLine(const OffenderRecord& record);

enum class PrintOutcome { Spooled, WrittenToFile, Failed };
// Hands the text to lp, else writes it to fallbackFileName (replacing that file).
PrintOutcome PrintListing(std::string_view text, const std::string& fallbackFileName);
