#include "world/key_script.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "pc/bios_keys.h"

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
                                      " (a string ends with \" on its own line)");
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

  // A key token: a string, one character or a key name.
  bool Keys(const Token& token, ScriptStep::Kind kind) {
    if (token.quoted || token.text.size() == 1) {
      for (char c : token.text) {
        if (!TypeCharacter(kind, token, static_cast<unsigned char>(c))) return false;
      }
      return true;
    }
    if (std::optional<uint16_t> key = pc::KeyForName(token.text)) {
      AddKey(kind, *key, token.line);
      return true;
    }
    for (char c : token.text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        return TypeCharacter(kind, token, static_cast<unsigned char>(c));
      }
    }
    return Fail(token.line, "unknown key name " + Shown(token.raw));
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
