// Building the new header and recipient index entry of every message the sort passes write.
//
// The new header is the old one with the reply links cleared, the new number, the names and the
// subject normalised (header_text_rules.h, the options FixNames and CleanSubjects, the operator's
// ReplacementList) and, when packing, the FirstBlock of its text in MSGTXT.NEW. Invariant of every
// record written here: the padding bytes of ToName, FromName and Subject (and of the MSGTOIDX
// name) are zero; every other byte is carried over from the old header.
#pragma once

#include <cstdint>

#include "msgbase/records.h"
#include "textrules/header_text_rules.h"
#include "textrules/replacement_list.h"

// Counts counter up, builds fresh from old and appends it to MSGHDR.NEW.
void BuildNewHeader(uint16_t& counter, const MsgHdrRecord& old, MsgHdrRecord& fresh);
// Appends the MSGTOIDX.NEW record of a new header: its ToName, or "* Received *" when the
// Received bit is set.
void WriteToIndexEntry(const MsgHdrRecord& fresh);
