// The hours in which the program may sound its siren and tunes (FrontDoor's sound window).
#pragma once

// True when SoundStart and SoundEnd are both 0, or when the time of day in minutes after midnight
// lies within SoundStart..SoundEnd, both ends included. A window whose start lies after its end
// never allows sound.
bool SoundAllowed();
