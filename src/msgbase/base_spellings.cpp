// The names of the message base directory that are checked for a second spelling.
//
// ECHOMAIL.BBS and NETMAIL.BBS are in the list because they hold MSGHDR.BBS record positions:
// the one in the other spelling belongs to the other base, and carrying it along would mix them.
#include "msgbase/base_spellings.h"

#include "msgbase/two_spellings.h"

void RefuseTwoSpellingsOfTheBase(std::string_view directory) {
  RefuseTwoSpellings(directory, {"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS",
                                 "LASTREAD.BBS", "ZELVORA.TXT", "ZELVORA.MSG", "ZELVORA.DAT", "ECHOMAIL.BBS",
                                 "NETMAIL.BBS"});
}
