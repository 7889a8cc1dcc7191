// The list of known offenders from the option menu: sorted by upper-cased name, then stamp (the
// file is rewritten in that order), shown five lines a page, then optionally printed. The
// database itself is netmail/offender_db.h.
#pragma once

void ShowOffenderList();
