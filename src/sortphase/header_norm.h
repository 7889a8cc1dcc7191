// Building the new header and recipient index entry of every message the sort passes write.
//
// The new header is the old one with the reply links cleared (the end of the writing pass writes
// the new ones: reply_links.h), the new number, the names and the
// subject normalised (the field rules of header_text_rules.h under the options FixNames and
// CleanSubjects and the operator's ReplacementList) and, when packing, the FirstBlock of its text
// in MSGTXT.NEW. Invariant of every record written here: the padding bytes of ToName, FromName and
// Subject (and of the MSGTOIDX name) are zero; every other byte is carried over from the old
// header.
#pragma once

#include <cstdint>

#include "msgbase/records.h"
#include "textrules/header_text_rules.h"

// Adds what normalising a group of headers changed (HeaderChanges, header_text_rules.h) to
// RunCounters.
void CountHeaderChanges(const HeaderChanges& changes);

// The part of the new header that does not depend on the message's place in the new base, from
// the old header's MsgHdrRecordSize bytes into the new one's (not the same bytes): fresh is old
// with the reply links cleared and the names and the subject normalised. Reads only the options
// and the ReplacementList, so it may run on any thread while they stay unchanged.
void NormaliseHeader(const uint8_t* old, uint8_t* fresh, HeaderChanges& changes);
// The rest, for a header that NormaliseHeader made, in its encoded form: counts counter up, gives
// it its Number and, when packing, its FirstBlock in MSGTXT.NEW, and appends it to MSGHDR.NEW.
void AppendNewHeader(uint16_t& counter, uint8_t* header);
// Appends the MSGTOIDX.NEW record of a new header (encoded, or as a record): its ToName, or
// "* Received *" when the Received bit is set.
void WriteToIndexEntry(const uint8_t* header);
void WriteToIndexEntry(const MsgHdrRecord& fresh);
