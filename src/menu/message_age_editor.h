// The message age editor of the option menu: the operator types how many days of messages to
// keep (1 to 3650), confirms the cut-off date it gives, and the run then purges the older
// messages and rebuilds the text file.
#pragma once

#include "dates/message_age.h"

// Opens below the menu bar (MenuRow + 2). On confirmation sets PurgeBefore and PackText and the
// menu's PurgeDateText; Esc, an empty field or 0 leave the options as they were.
void MessageAgeEditor();

// What a chosen message age sets, from the editor or from --purge-days: PurgeBefore := the
// cut-off's stamp and PackText on (purging rebuilds the text file); MenuContext.PurgeDateText :=
// its date text.
void ApplyPurgeCutOff(const PurgeCutOffRecord& cutOff);
