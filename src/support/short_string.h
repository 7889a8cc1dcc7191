// ShortString: a length byte followed by a fixed number of character bytes (code page 437).
//
// This is both the in-memory form of every bounded text of the program and the exact on-disk form
// of a text field in the QuickBBS and FrontDoor records: a ShortString<N> occupies N + 1 bytes.
//
// Invariants kept here:
//  - Storing a longer value cuts it to N characters. Only a length byte loaded from disk can be
//    above N; it is kept as read and Length() never reports more than N.
//  - Assign() writes the length byte and the first Len characters only. The padding bytes beyond
//    Len keep whatever they held, exactly as a record read from disk carries them; ZeroFill() is
//    the one way to clear them. Record writers rely on this to carry padding over unchanged.
//  - Positions in At()/SetAt() count from 1, like the texts they model.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct ShortString {
  static_assert(N >= 1 && N <= 255, "a ShortString holds 1 to 255 characters");
  static constexpr int Capacity = N;

  uint8_t Len = 0;
  uint8_t Chars[N] = {};

  ShortString() = default;
  ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose, like the texts it models
  ShortString(const char* text) { Assign(std::string_view(text)); }
  template <int M>
  ShortString(const ShortString<M>& other) {  // NOLINT
    Assign(other.View());
  }

  ShortString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  ShortString& operator=(const char* text) {
    Assign(std::string_view(text));
    return *this;
  }
  template <int M>
  ShortString& operator=(const ShortString<M>& other) {
    Assign(other.View());
    return *this;
  }

  // Stores text cut to N characters; padding beyond the new length is left as it was.
  void Assign(std::string_view text) {
    size_t n = text.size() < static_cast<size_t>(N) ? text.size() : static_cast<size_t>(N);
    if (n > 0) std::memmove(Chars, text.data(), n);
    Len = static_cast<uint8_t>(n);
  }

  // Empty text with every padding byte zero.
  void ZeroFill() {
    Len = 0;
    std::memset(Chars, 0, sizeof Chars);
  }

  // A length byte read from disk may exceed N; it is kept as read (so it is written back as read)
  // but never read past the field.
  int Length() const { return Len <= N ? Len : N; }
  bool Empty() const { return Len == 0; }
  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(Chars), static_cast<size_t>(Length()));
  }
  std::string Str() const { return std::string(View()); }

  // 1-based character access; positions outside 1..Len read as 0 and are not written.
  uint8_t At(int pos) const { return (pos >= 1 && pos <= Length()) ? Chars[pos - 1] : 0; }
  void SetAt(int pos, uint8_t c) {
    if (pos >= 1 && pos <= Length()) Chars[pos - 1] = c;
  }

  // Whole-record form: N + 1 bytes, length byte first.
  void LoadBytes(const uint8_t* src) {
    Len = src[0];
    std::memcpy(Chars, src + 1, N);
  }
  void StoreBytes(uint8_t* dst) const {
    dst[0] = Len;
    std::memcpy(dst + 1, Chars, N);
  }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
  template <int M>
  friend bool operator==(const ShortString& a, const ShortString<M>& b) {
    return a.View() == b.View();
  }
};

// The working text of the text routines: the largest ShortString.
using Text = ShortString<255>;

inline std::string operator+(const std::string& a, std::string_view b) {
  std::string r = a;
  r.append(b);
  return r;
}
