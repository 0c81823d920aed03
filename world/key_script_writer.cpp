#include "world/key_script_writer.h"

#include <cctype>

#include "pc/bios_keys.h"

namespace world {

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The character `key` types when a quoted string can carry it, else 0.
char StringCharacter(uint16_t key) {
  auto c = static_cast<unsigned char>(key & 0xFF);
  if (c < 0x20 || c > 0x7E) return 0;
  std::optional<uint16_t> typed = pc::KeyForChar(c);
  return typed && *typed == key ? static_cast<char>(c) : 0;
}

}  // namespace

std::string KeyToken(uint16_t key) {
  if (std::string name = pc::KeyName(key); !name.empty()) return name;
  if (char c = StringCharacter(key)) return Quoted(std::string(1, c));
  return pc::RawKeyName(key);
}

KeyScriptWriter::KeyScriptWriter(std::string_view heading) {
  text_ = "# " + std::string(heading) + "\n";
}

void KeyScriptWriter::FlushString() {
  if (string_.empty()) return;
  // A lone letter or digit, and a lone blank, read best as themselves.
  std::string token = Quoted(string_);
  if (string_ == " ") token = "Space";
  if (string_.size() == 1 && std::isalnum(static_cast<unsigned char>(string_[0]))) token = string_;
  string_.clear();
  Token(token);
}

void KeyScriptWriter::Token(const std::string& token) {
  if (!line_.empty()) line_ += ' ';
  line_ += token;
}

void KeyScriptWriter::EndLine() {
  FlushString();
  if (!line_.empty()) text_ += line_ + "\n";
  line_.clear();
}

void KeyScriptWriter::Waiting(std::string_view line) {
  std::string shown;
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    shown += byte >= 0x20 && byte < 0x7F ? c : ' ';
  }
  size_t first = shown.find_first_not_of(' ');
  shown = first == std::string::npos ? ""
                                     : shown.substr(first, shown.find_last_not_of(' ') - first + 1);
  if (waited_ && shown == last_waiting_) return;
  EndLine();
  text_ += "# waits: " + (shown.empty() ? std::string("(a blank line)") : shown) + "\n";
  last_waiting_ = shown;
  waited_ = true;
}

void KeyScriptWriter::Key(uint16_t key, bool ahead) {
  if (!ahead) {
    if (char c = StringCharacter(key)) {
      string_ += c;
      return;
    }
  }
  std::string token = KeyToken(key);
  FlushString();
  Token(ahead ? "!ahead " + token : token);
  if (ahead) EndLine();  // a directive's argument ends its line
}

void KeyScriptWriter::MediumChanged(char drive, std::string_view host_path) {
  EndLine();
  std::string letter = std::string(1, drive) + ":";
  text_ += host_path.empty() ? "!eject " + letter + "\n"
                             : "!insert " + letter + " " + Quoted(host_path) + "\n";
}

std::string KeyScriptWriter::Text() const {
  KeyScriptWriter whole(*this);
  whole.EndLine();
  return whole.text_;
}

}  // namespace world
