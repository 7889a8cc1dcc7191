// The few sounds of the program, on the console's speaker. Whether a tune or the siren may sound
// at this time of day is the caller's question (SoundAllowed); the error beep always sounds.
#pragma once

// One note of the tempered scale: octave 0 starts at 32.625 Hz (C), notes 1 = C to 12 = B.
// With milliseconds 0 the tone keeps sounding.
void PlayNote(int octave, int note, int milliseconds);
// The frequency PlayNote sounds for a note, rounded to the nearest hertz (halves to even).
int NoteFrequency(int octave, int note);
// New mail for the sysop: G and D of octave 4, seven times, then a second of silence. A key typed
// ends it at once (the key stays typed for the caller); true when one did.
bool NewMailTune();
// The alarm of error boxes: a sweep up to 3500 Hz and back.
void Siren();
// A refused key.
void ErrorBeep();
