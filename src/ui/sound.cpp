// Notes, the new-mail tune, the siren and the error beep.
#include "ui/sound.h"

#include <cmath>

#include "ui/console.h"

namespace {
constexpr float BaseFrequency = 32.625f;              // C of octave 0
constexpr long double SemitoneRatio = 1.0594630943592953L;  // 2^(1/12)
}  // namespace

int NoteFrequency(int octave, int note) {
  long double frequency = BaseFrequency;
  for (int i = 0; i < octave; ++i) frequency *= 2;
  for (int i = 1; i < note; ++i) frequency *= SemitoneRatio;
  return static_cast<int>(std::nearbyint(frequency));
}

void PlayNote(int octave, int note, int milliseconds) {
  SpeakerOn(NoteFrequency(octave, note));
  if (milliseconds <= 0) return;
  Pause(milliseconds);
  SpeakerOff();
}

namespace {

// PlayNote with a duration that a key ends; true when one did.
bool NoteUntilKey(int octave, int note, int milliseconds) {
  SpeakerOn(NoteFrequency(octave, note));
  bool keyed = PauseUntilKey(milliseconds);
  SpeakerOff();
  return keyed;
}

}  // namespace

bool NewMailTune() {
  for (int i = 0; i < 7; ++i) {
    if (NoteUntilKey(4, 8, 70) || NoteUntilKey(4, 3, 70)) return true;
  }
  return PauseUntilKey(1000);
}

void Siren() {
  for (int i = 1; i <= 7000; ++i) SpeakerOn(i / 2);
  for (int i = 7000; i >= 1; --i) SpeakerOn(i / 2);
  SpeakerOff();
}

void ErrorBeep() {
  SpeakerOn(550);
  Pause(200);
  SpeakerOff();
}
