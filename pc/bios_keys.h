// BIOS key words for the US keyboard layout.
//
// A key word is what INT 16h function 00h hands back in AX: the scan code in the high byte, the
// character in the low byte (00h for keys that type no character). Function 00h drops the keys that
// only the extended functions 10h/11h return, so these tables hold the non-extended codes, with one
// exception: F11 and F12 are given with their extended codes 8500h and 8600h, and the keyboard
// decides what function 00h does with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The key that types byte `c`: printable ASCII 20h-7Eh (lower and upper case alike, Shift being
// implied by the character), and the control characters that a key or Ctrl combination types:
// 08h Backspace, 09h Tab, 0Dh Enter, 1Bh Esc (their own keys rather than Ctrl+H/I/M/[), the other
// Ctrl+letters 01h-1Ah, 1Ch-1Fh (Ctrl+\ ] 6 -), 00h (Ctrl+2) and 7Fh (Ctrl+Backspace).
// Bytes 80h-FFh have no key on this layout.
std::optional<uint16_t> KeyForChar(uint8_t c);

// The key named `name`, in any case: Enter Esc Tab Backspace Space Up Down Left Right Home End PgUp
// PgDn Ins Del Shift+Tab; F1-F10 plain and with Shift+, Ctrl+ or Alt+; F11 F12; Alt+A-Alt+Z,
// Alt+0-Alt+9, Alt+- Alt+=; Ctrl+A-Ctrl+Z, Ctrl+Left Ctrl+Right Ctrl+Home Ctrl+End Ctrl+PgUp
// Ctrl+PgDn Ctrl+Backspace Ctrl+2 Ctrl+6 Ctrl+- Ctrl+] Ctrl+\. And Key+XXXX, any key word but 0000h
// in four hex digits, for the keys with no name (Key+0082 is what Alt with 130 on the keypad
// gives).
std::optional<uint16_t> KeyForName(std::string_view name);

// The name KeyForName reads as `key`, written as above ("Enter", "Shift+F1", "Ctrl+C"), or empty
// when the key has no name but a raw one.
std::string KeyName(uint16_t key);

// "Key+XXXX" for `key`: what KeyForName reads back as any key word but 0000h.
std::string RawKeyName(uint16_t key);

}  // namespace pc
