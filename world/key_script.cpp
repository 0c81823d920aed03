#include "world/key_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "pc/bios_keys.h"
#include "pc/code_page_437.h"
#include "world/utf8.h"

namespace world {
namespace {

struct Token {
  std::string text;      // the characters the token stands for (escapes resolved)
  std::string_view raw;  // the token as written, quotes included
  bool quoted = false;
  int line = 0;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A token longer than this is shown cut, with its length.
constexpr size_t kShownBytes = 40;

// The token as written, shown in double quotes with unprintable bytes as \xNN; a long one cut.
std::string Shown(std::string_view whole) {
  std::string_view raw = whole.substr(0, kShownBytes);
  std::string shown = "\"";
  for (char c : raw) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  if (raw.size() < whole.size())
    return shown + "...\" (" + std::to_string(whole.size()) + " bytes)";
  return shown + "\"";
}

std::string ByteHex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::string CodePointName(char32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

std::string LineError(int line, const std::string& message) {
  return "line " + std::to_string(line) + ": " + message;
}

// Splits a script into tokens, dropping comments.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The tokens, or nullopt with error() set.
  std::optional<std::vector<Token>> Tokens() {
    std::vector<Token> tokens;
    while (SkipBlanksAndComments()) {
      std::optional<Token> token = text_[pos_] == '"' ? QuotedToken() : BareToken();
      if (!token) return std::nullopt;
      tokens.push_back(std::move(*token));
    }
    return tokens;
  }

  const std::string& error() const { return error_; }

 private:
  // Moves to the start of the next token; false at the end of the text.
  bool SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (IsBlank(c)) {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        return true;
      }
    }
    return false;
  }

  Token BareToken() {
    size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
    Token token;
    token.raw = text_.substr(start, pos_ - start);
    token.text = std::string(token.raw);
    token.line = line_;
    return token;
  }

  std::optional<Token> QuotedToken() {
    size_t start = pos_++;
    Token token;
    token.quoted = true;
    token.line = line_;
    auto raw_so_far = [&] { return text_.substr(start, pos_ - start); };
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == '\n') {
        error_ = LineError(line_, "unterminated string " + Shown(raw_so_far()) +
                                      " (a string ends with \" on the same line)");
        return std::nullopt;
      }
      char c = text_[pos_++];
      if (c == '"') break;
      if (c == '\\') {
        char escaped = pos_ < text_.size() ? text_[pos_] : '\0';
        if (escaped != '"' && escaped != '\\') {
          ++pos_;
          error_ = LineError(line_, "unknown escape in string " + Shown(raw_so_far()) +
                                        " (write \\\" for a quote, \\\\ for a backslash)");
          return std::nullopt;
        }
        ++pos_;
        c = escaped;
      }
      token.text += c;
    }
    token.raw = raw_so_far();
    if (pos_ < text_.size() && !IsBlank(text_[pos_])) {
      while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
      error_ = LineError(line_, "no blank after the closing quote in " + Shown(raw_so_far()));
      return std::nullopt;
    }
    return token;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsDirective(const Token& token) {
  return !token.quoted && token.text.size() > 1 && token.text[0] == '!';
}

// Turns tokens into steps, stopping at the first error.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  bool Parse() {
    while (next_ < tokens_.size()) {
      const Token& token = tokens_[next_++];
      bool ok = IsDirective(token) ? Directive(token) : Keys(token, ScriptStep::Kind::kKey);
      if (!ok) return false;
    }
    return true;
  }

  std::vector<ScriptStep> TakeSteps() { return std::move(steps_); }
  const std::string& error() const { return error_; }

 private:
  bool Fail(int line, const std::string& message) {
    error_ = LineError(line, message);
    return false;
  }

  // The token after a directive when it is on the directive's line.
  const Token* Argument(const Token& directive) {
    if (next_ >= tokens_.size() || tokens_[next_].line != directive.line) return nullptr;
    return &tokens_[next_++];
  }

  void AddKey(ScriptStep::Kind kind, uint16_t key, int line) {
    ScriptStep step;
    step.kind = kind;
    step.key = key;
    step.line = line;
    steps_.push_back(std::move(step));
  }

  bool TypeCharacter(ScriptStep::Kind kind, const Token& token, unsigned char c) {
    std::optional<uint16_t> key = pc::KeyForChar(c);
    if (!key) {
      return Fail(token.line,
                  "no key types the character " + ByteHex(c) + " in " + Shown(token.raw));
    }
    AddKey(kind, *key, token.line);
    return true;
  }

  // Text in UTF-8: ASCII as its keys, a character outside ASCII as the terminal types it, its
  // code page 437 byte (Alt and the byte's number on the keypad: a key word with no scan code).
  bool TypeText(ScriptStep::Kind kind, const Token& token) {
    std::string_view text = token.text;
    while (!text.empty()) {
      const Utf8Char c = DecodeUtf8(text);
      if (c.length == 0 || c.code_point < 0x80) {
        if (!TypeCharacter(kind, token, static_cast<unsigned char>(text[0]))) return false;
        text.remove_prefix(1);
        continue;
      }
      std::optional<uint8_t> byte = pc::Cp437ByteFor(c.code_point);
      if (!byte) {
        return Fail(token.line, "no key types the character " + CodePointName(c.code_point) +
                                    " in " + Shown(token.raw) + " (code page 437 has no such one)");
      }
      AddKey(kind, *byte, token.line);
      text.remove_prefix(c.length);
    }
    return true;
  }

  // A key token: a string, one character or a key name.
  bool Keys(const Token& token, ScriptStep::Kind kind) {
    const std::string& text = token.text;
    if (token.quoted || text.size() == 1 || DecodeUtf8(text).length == text.size())
      return TypeText(kind, token);
    if (std::optional<uint16_t> key = pc::KeyForName(text)) {
      AddKey(kind, *key, token.line);
      return true;
    }
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return Fail(token.line,
                "unknown key name " + Shown(token.raw) + (ascii ? "" : " (text goes in quotes)"));
  }

  // A drive argument: a letter and a colon.
  std::optional<char> Drive(const Token& directive) {
    const Token* token = Argument(directive);
    if (!token) {
      Fail(directive.line, Shown(directive.raw) + " needs a drive, such as A:");
      return std::nullopt;
    }
    const std::string& text = token->text;
    if (token->quoted || text.size() != 2 || text[1] != ':' ||
        !std::isalpha(static_cast<unsigned char>(text[0]))) {
      Fail(token->line,
           "bad drive " + Shown(token->raw) + " (write a letter and a colon, such as A:)");
      return std::nullopt;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }

  // A PATH or NAME argument, quoted or bare.
  std::optional<std::string> Text(const Token& directive, std::string_view what) {
    const Token* token = Argument(directive);
    if (!token || token->text.empty()) {
      Fail(directive.line, Shown(directive.raw) + " needs " + std::string(what));
      return std::nullopt;
    }
    return token->text;
  }

  bool Directive(const Token& directive) {
    std::string name = Lower(directive.text);
    ScriptStep step;
    step.line = directive.line;
    if (name == "!ahead") {
      const Token* key = Argument(directive);
      if (!key) return Fail(directive.line, "!ahead needs a key");
      if (IsDirective(*key)) {
        return Fail(key->line, "!ahead takes a key, not " + Shown(key->raw));
      }
      return Keys(*key, ScriptStep::Kind::kAhead);
    }
    if (name == "!insert") {
      step.kind = ScriptStep::Kind::kInsert;
      std::optional<char> drive = Drive(directive);
      if (!drive) return false;
      std::optional<std::string> path = Text(directive, "a path after the drive");
      if (!path) return false;
      step.drive = *drive;
      step.arg = std::move(*path);
    } else if (name == "!eject") {
      step.kind = ScriptStep::Kind::kEject;
      std::optional<char> drive = Drive(directive);
      if (!drive) return false;
      step.drive = *drive;
    } else if (name == "!dump") {
      step.kind = ScriptStep::Kind::kDump;
      std::optional<std::string> dump_name = Text(directive, "a name");
      if (!dump_name) return false;
      step.arg = std::move(*dump_name);
    } else {
      return Fail(directive.line, "unknown directive " + Shown(directive.raw) +
                                      " (known: !ahead, !insert, !eject, !dump)");
    }
    steps_.push_back(std::move(step));
    return true;
  }

  std::vector<Token> tokens_;
  size_t next_ = 0;
  std::vector<ScriptStep> steps_;
  std::string error_;
};

}  // namespace

KeyScriptResult ParseKeyScript(std::string_view text) {
  KeyScriptResult result;
  // A byte order mark, as some editors write at the start of a UTF-8 file.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  Lexer lexer(text);
  std::optional<std::vector<Token>> tokens = lexer.Tokens();
  if (!tokens) {
    result.error = lexer.error();
    return result;
  }
  Parser parser(std::move(*tokens));
  if (!parser.Parse()) {
    result.error = parser.error();
    return result;
  }
  result.steps = parser.TakeSteps();
  return result;
}

}  // namespace world
