// The start of a run, up to the environment checks: the screen is detected and taken over, the
// country settings are read, the exit handler is armed, the operator's screen is saved and the
// banner shown, and Ctrl-Break checking is switched on.
#pragma once

void StartUpScreen();
// Row 1 with the program's name, the desktop, the status row and the "checking" box.
void ShowBanner();
