// Stands in for the offender list until the netmail side provides it: the menu's question about
// the known offenders then shows nothing. Goes when the real ShowOffenderList arrives.
#include "netmail/offender_db.h"

void ShowOffenderList() {}
