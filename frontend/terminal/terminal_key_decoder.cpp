#include "frontend/terminal/terminal_key_decoder.h"

#include <array>
#include <optional>

#include "pc/bios_keys.h"
#include "pc/code_page_437.h"

namespace frontend {

namespace {

constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kShiftTab = 0x0F00;
constexpr size_t kMaxParams = 16;

// The cursor and editing keys: what function 00h returns plain (or with Shift, which a grey key
// ignores) and with Ctrl; 0 where the PC gives only an extended code.
struct NavigationKey {
  uint16_t plain;
  uint16_t ctrl;
};

constexpr NavigationKey kUp{0x4800, 0};
constexpr NavigationKey kDown{0x5000, 0};
constexpr NavigationKey kRight{0x4D00, 0x7400};
constexpr NavigationKey kLeft{0x4B00, 0x7300};
constexpr NavigationKey kHome{0x4700, 0x7700};
constexpr NavigationKey kEnd{0x4F00, 0x7500};
constexpr NavigationKey kPgUp{0x4900, 0x8400};
constexpr NavigationKey kPgDn{0x5100, 0x7600};
constexpr NavigationKey kIns{0x5200, 0};
constexpr NavigationKey kDel{0x5300, 0};
constexpr NavigationKey kBegin{0, 0};  // keypad 5: extended only

// xterm's modifier parameter is 1 + the sum of these.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

TerminalKey Bios(uint16_t key) {
  return {TerminalKey::Kind::kBios, key};
}

void Emit(std::optional<uint16_t> key, std::vector<TerminalKey>& out) {
  if (key && *key != 0) out.push_back(Bios(*key));
}

int ModifierBits(int parameter) {
  return parameter > 1 ? parameter - 1 : 0;
}

void EmitNavigation(const NavigationKey& key, int bits, std::vector<TerminalKey>& out) {
  if (bits & (kAlt | kMeta)) return;
  Emit(bits & kCtrl ? key.ctrl : key.plain, out);
}

// Function key n (1-12) with modifier bits. Alt wins over Ctrl, Ctrl over Shift, as on the PC.
void EmitFunction(int n, int bits, std::vector<TerminalKey>& out) {
  if (n == 12) {
    out.push_back({TerminalKey::Kind::kMenu, 0});
    return;
  }
  if (n == 11) {
    if (bits == 0) out.push_back(Bios(0x8500));
    return;
  }
  int scan = 0x3B;
  if (bits & (kAlt | kMeta)) {
    scan = 0x68;
  } else if (bits & kCtrl) {
    scan = 0x5E;
  } else if (bits & kShift) {
    scan = 0x54;
  }
  out.push_back(Bios(static_cast<uint16_t>((scan + n - 1) << 8)));
}

const NavigationKey* NavigationByFinal(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return &kUp;
    case 'B':
      return &kDown;
    case 'C':
      return &kRight;
    case 'D':
      return &kLeft;
    case 'H':
      return &kHome;
    case 'F':
      return &kEnd;
    case 'E':
      return &kBegin;
    default:
      return nullptr;
  }
}

// CSI n ~ : the editing keys and the function keys by number (xterm, tmux, screen, the Linux
// console; 25-34 are the Linux console's Shift+F1 to Shift+F8).
struct TildeKey {
  int number;
  const NavigationKey* navigation;
  int function;
  int extra_bits;
};

constexpr std::array<TildeKey, 28> kTildeKeys = {{
    {1, &kHome, 0, 0},        {2, &kIns, 0, 0},         {3, &kDel, 0, 0},
    {4, &kEnd, 0, 0},         {5, &kPgUp, 0, 0},        {6, &kPgDn, 0, 0},
    {7, &kHome, 0, 0},        {8, &kEnd, 0, 0},         {11, nullptr, 1, 0},
    {12, nullptr, 2, 0},      {13, nullptr, 3, 0},      {14, nullptr, 4, 0},
    {15, nullptr, 5, 0},      {17, nullptr, 6, 0},      {18, nullptr, 7, 0},
    {19, nullptr, 8, 0},      {20, nullptr, 9, 0},      {21, nullptr, 10, 0},
    {23, nullptr, 11, 0},     {24, nullptr, 12, 0},     {25, nullptr, 1, kShift},
    {26, nullptr, 2, kShift}, {28, nullptr, 3, kShift}, {29, nullptr, 4, kShift},
    {31, nullptr, 5, kShift}, {32, nullptr, 6, kShift}, {33, nullptr, 7, kShift},
    {34, nullptr, 8, kShift},
}};

// No key's sequence has a number above this; a larger one is a report, or garbage.
constexpr int kLargestParam = 999;

// Splits "1;5" into numbers; false when the parameters hold anything else (private markers of
// mouse and other reports, numbers too large for a key).
bool ParseParams(const std::string& params, std::array<int, 2>& values) {
  values = {1, 1};
  size_t index = 0;
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > kLargestParam) return false;
    } else if (c == ';') {
      if (index < values.size() && value >= 0) values[index] = value;
      ++index;
      value = -1;
    } else {
      return false;
    }
  }
  if (index < values.size() && value >= 0) values[index] = value;
  return true;
}

// Alt with a main-keyboard key: the letters keep their scan code, the digit row, - and = have codes
// of their own, Space stays Space. The rest are extended only.
std::optional<uint16_t> AltKey(uint8_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    auto key = pc::KeyForChar(c);
    return static_cast<uint16_t>(*key & 0xFF00);
  }
  if (c >= '1' && c <= '9') return static_cast<uint16_t>((0x78 + c - '1') << 8);
  if (c == '0') return 0x8100;
  if (c == '-') return 0x8200;
  if (c == '=') return 0x8300;
  if (c == ' ') return 0x3920;
  return std::nullopt;
}

}  // namespace

void KeyDecoder::Feed(uint8_t byte, std::vector<TerminalKey>& out) {
  switch (state_) {
    case State::kGround:
      Ground(byte, out);
      return;
    case State::kEscape:
      AfterEscape(byte, out);
      return;
    case State::kCsi:
    case State::kSs3:
    case State::kSkip:
      if (byte >= 0x20 && byte <= 0x3F) {
        params_ += static_cast<char>(byte);
        if (params_.size() > kMaxParams) {
          state_ = State::kSkip;  // not a key
          params_.clear();
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        if (state_ == State::kCsi) {
          FinishCsi(byte, out);
        } else if (state_ == State::kSs3) {
          FinishSs3(byte, out);
        } else {
          state_ = State::kGround;
        }
      } else {
        // A control character or text cuts the sequence off; it counts by itself.
        state_ = State::kGround;
        Ground(byte, out);
      }
      return;
    case State::kLinuxFunction:
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        EmitFunction(byte - 'A' + 1, 0, out);
      } else {
        Ground(byte, out);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::kGround;
        Ground(byte, out);
        return;
      }
      code_point_ = code_point_ << 6 | (byte & 0x3F);
      if (--utf8_left_ == 0) {
        state_ = State::kGround;
        if (auto b = pc::Cp437ByteFor(code_point_)) out.push_back(Bios(*b));
      }
      return;
  }
}

void KeyDecoder::Ground(uint8_t byte, std::vector<TerminalKey>& out) {
  if (byte == 0x1B) {
    state_ = State::kEscape;
  } else if (byte == 0x7F) {
    out.push_back(Bios(kBackspace));  // what terminals send for the Backspace key
  } else if (byte == 0x0A) {
    out.push_back(Bios(kEnter));
  } else if (byte < 0x80) {
    Emit(pc::KeyForChar(byte), out);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::kUtf8;
    code_point_ = byte & 0x1F;
    utf8_left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::kUtf8;
    code_point_ = byte & 0x0F;
    utf8_left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::kUtf8;
    code_point_ = byte & 0x07;
    utf8_left_ = 3;
  }
  // Other bytes are not UTF-8 and type nothing.
}

void KeyDecoder::AfterEscape(uint8_t byte, std::vector<TerminalKey>& out) {
  state_ = State::kGround;
  params_.clear();
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == 0x1B) {
    // Esc pressed twice: the first is a key, the second may begin a sequence.
    out.push_back(Bios(kEsc));
    state_ = State::kEscape;
  } else if (byte >= 0x20 && byte < 0x7F) {
    Emit(AltKey(byte), out);
  } else if (byte >= 0x80) {
    out.push_back(Bios(kEsc));
    Ground(byte, out);
  }
  // ESC with a control character (Alt+Backspace, Alt+Enter, Ctrl+Alt+letter): extended only.
}

void KeyDecoder::FinishCsi(uint8_t final_byte, std::vector<TerminalKey>& out) {
  state_ = State::kGround;
  if (final_byte == '[' && params_.empty()) {
    state_ = State::kLinuxFunction;  // ESC [ [ A: the Linux console's F1
    return;
  }
  std::array<int, 2> p{};
  if (!ParseParams(params_, p)) return;
  int bits = ModifierBits(p[1]);
  if (const NavigationKey* nav = NavigationByFinal(final_byte)) {
    EmitNavigation(*nav, bits, out);
  } else if (final_byte >= 'P' && final_byte <= 'S') {
    EmitFunction(final_byte - 'P' + 1, bits, out);
  } else if (final_byte == 'Z') {
    out.push_back(Bios(kShiftTab));
  } else if (final_byte == '~' || final_byte == '^') {
    if (final_byte == '^') bits |= kCtrl;  // rxvt's Ctrl form
    for (const TildeKey& t : kTildeKeys) {
      if (t.number != p[0]) continue;
      if (t.navigation) {
        EmitNavigation(*t.navigation, bits, out);
      } else {
        EmitFunction(t.function, bits | t.extra_bits, out);
      }
      return;
    }
  }
  // Anything else (focus and mouse reports, keys with no PC code) types nothing.
}

void KeyDecoder::FinishSs3(uint8_t final_byte, std::vector<TerminalKey>& out) {
  state_ = State::kGround;
  std::array<int, 2> p{};
  if (!ParseParams(params_, p)) return;
  // Old xterms put the modifier straight after SS3: ESC O 5 P is Ctrl+F1.
  int bits = ModifierBits(params_.empty() ? 1 : p[params_.find(';') == std::string::npos ? 0 : 1]);
  if (const NavigationKey* nav = NavigationByFinal(final_byte)) {
    EmitNavigation(*nav, bits, out);
  } else if (final_byte >= 'P' && final_byte <= 'S') {
    EmitFunction(final_byte - 'P' + 1, bits, out);
  } else if (final_byte == 'M') {
    out.push_back(Bios(kEnter));  // keypad Enter
  } else if (final_byte == 'X') {
    Emit(pc::KeyForChar('='), out);
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    // The keypad in application mode: * + , - . / and the digits.
    constexpr std::string_view kKeypad = "*+,-./0123456789";
    Emit(pc::KeyForChar(static_cast<uint8_t>(kKeypad[final_byte - 'j'])), out);
  }
}

void KeyDecoder::Flush(std::vector<TerminalKey>& out) {
  if (state_ == State::kEscape) {
    out.push_back(Bios(kEsc));
  } else if (state_ == State::kSs3 && params_.empty()) {
    Emit(AltKey('O'), out);
  }
  // ESC [ alone would be Alt+[, extended only; a cut-off sequence or character types nothing.
  state_ = State::kGround;
  params_.clear();
}

}  // namespace frontend
