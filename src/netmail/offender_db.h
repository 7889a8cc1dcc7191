// The database of systems that sent badly dated echomail.
#pragma once

void ShowOffenderList();
