#include "ui/tune.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "pc/machine.h"
#include "pc/speaker.h"

namespace ui {

namespace {

constexpr std::array<uint32_t, 12> kTopOctaveHz = {4186, 4435, 4699, 4978, 5274, 5588,
                                                   5920, 6272, 6645, 7040, 7459, 7902};
constexpr int kTopOctave = 6;
// Semitones of C D E F G A B.
constexpr std::array<int, 7> kNoteSemitone = {9, 11, 0, 2, 4, 5, 7};  // from A

// PIT channel 2 feeds the speaker while port 61h bits 0 (gate) and 1 (data) are set.
constexpr uint16_t kPitCommand = 0x43;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3, binary

enum class Style { kLegato, kNormal, kStaccato };

class Player {
 public:
  explicit Player(Screen& s) : s_(s) {}
  ~Player() { Off(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void Note(uint32_t freq_hz, uint64_t duration_us, Style style) {
    uint64_t on_us = duration_us;
    if (style == Style::kNormal) on_us = duration_us * 7 / 8;
    if (style == Style::kStaccato) on_us = duration_us * 3 / 4;
    Tone(freq_hz, on_us);
    if (on_us < duration_us) Rest(duration_us - on_us);
  }

  void Rest(uint64_t duration_us) {
    Off();
    Delay(duration_us);
  }

  void Off() {
    if (!sounding_) return;
    pc::Machine& m = s_.machine;
    m.Out(kSpeakerPort, m.In(kSpeakerPort) & 0xFC);
    sounding_ = false;
  }

 private:
  // A tone that follows a tone without a gap keeps the gate open: only the divisor changes.
  void Tone(uint32_t freq_hz, uint64_t duration_us) {
    pc::Machine& m = s_.machine;
    const uint32_t divisor =
        std::clamp<uint32_t>((pc::Speaker::kPitHz + freq_hz / 2) / freq_hz, 1, 0xFFFF);
    m.Out(kPitCommand, kChannel2SquareWave);
    m.Out(kPitChannel2, static_cast<uint8_t>(divisor));
    m.Out(kPitChannel2, static_cast<uint8_t>(divisor >> 8));
    if (!sounding_) {
      m.Out(kSpeakerPort, m.In(kSpeakerPort) | 3);
      sounding_ = true;
    }
    Delay(duration_us);
  }

  // BIOS INT 15h 86h waits CX:DX microseconds.
  void Delay(uint64_t us) {
    while (us > 0) {
      const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(us, 0xFFFFFFFFu));
      pc::Regs r;
      r.set_ah(0x86);
      r.cx = static_cast<uint16_t>(part >> 16);
      r.dx = static_cast<uint16_t>(part);
      s_.machine.Int(0x15, r);
      if (r.carry()) return;  // no wait service: the tones come out short rather than never end
      us -= part;
    }
  }

  Screen& s_;
  bool sounding_ = false;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  char Next() {
    SkipBlanks();
    return pos_ < text_.size() ? Upper(text_[pos_++]) : '\0';
  }
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? Upper(text_[pos_]) : '\0';
  }
  // -1 when no digits follow.
  int Number() {
    SkipBlanks();
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) return -1;
    int v = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      v = std::min(v * 10 + (text_[pos_] - '0'), 99999);
      ++pos_;
    }
    return v;
  }
  int Dots() {
    int n = 0;
    while (Peek() == '.') {
      ++pos_;
      ++n;
    }
    return n;
  }

 private:
  static char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

uint32_t NoteFrequency(int octave, int semitone) {
  const uint32_t top = kTopOctaveHz[static_cast<size_t>(std::clamp(semitone, 0, 11))];
  const int shift = kTopOctave - std::clamp(octave, 0, kTopOctave);
  if (shift == 0) return top;
  return (top >> shift) + ((top >> (shift - 1)) & 1);
}

uint64_t NoteDurationUs(int tempo, int length, int dots) {
  // A whole note is four quarter notes of 60 / tempo seconds; each dot adds half again.
  uint64_t num = 240'000'000;
  uint64_t den = static_cast<uint64_t>(tempo) * static_cast<uint64_t>(length);
  for (int i = 0; i < std::min(dots, 8); ++i) {
    num *= 3;
    den *= 2;
  }
  return (num + den / 2) / den;
}

void PlayTune(Screen& s, std::string_view music) {
  Player player(s);
  Reader in(music);
  int tempo = 120, length = 4, octave = 4;
  Style style = Style::kNormal;

  auto note_length = [&](int given) { return given >= 1 && given <= 64 ? given : length; };
  auto play = [&](int note_octave, int semitone, int len, int dots) {
    if (semitone < 0) {
      semitone += 12;
      --note_octave;
    } else if (semitone > 11) {
      semitone -= 12;
      ++note_octave;
    }
    if (note_octave < 0) semitone = 0;
    if (note_octave > kTopOctave) semitone = 11;
    player.Note(NoteFrequency(note_octave, semitone), NoteDurationUs(tempo, len, dots), style);
  };

  while (!in.AtEnd()) {
    const char c = in.Next();
    switch (c) {
      case 'M': {
        const char m = in.Next();
        if (m == 'L') style = Style::kLegato;
        if (m == 'N') style = Style::kNormal;
        if (m == 'S') style = Style::kStaccato;
        break;
      }
      case 'T': {
        const int v = in.Number();
        if (v >= 32 && v <= 255) tempo = v;
        break;
      }
      case 'L': {
        const int v = in.Number();
        if (v >= 1 && v <= 64) length = v;
        break;
      }
      case 'O': {
        const int v = in.Number();
        if (v >= 0 && v <= kTopOctave) octave = v;
        break;
      }
      case '<':
        octave = std::max(octave - 1, 0);
        break;
      case '>':
        octave = std::min(octave + 1, kTopOctave);
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int semitone = kNoteSemitone[static_cast<size_t>(c - 'A')];
        const char accidental = in.Peek();
        if (accidental == '#' || accidental == '+') {
          in.Next();
          ++semitone;
        } else if (accidental == '-') {
          in.Next();
          --semitone;
        }
        const int len = note_length(in.Number());
        play(octave, semitone, len, in.Dots());
        break;
      }
      case 'N': {
        const int v = in.Number();
        const int dots = in.Dots();
        if (v == 0) player.Rest(NoteDurationUs(tempo, length, dots));
        if (v >= 1 && v <= 84) play((v - 1) / 12, (v - 1) % 12, length, dots);
        break;
      }
      case 'P': {
        const int len = note_length(in.Number());
        player.Rest(NoteDurationUs(tempo, len, in.Dots()));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace ui
