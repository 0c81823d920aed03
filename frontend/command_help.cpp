#include "frontend/command_help.h"

#include <array>

#include "frontend/options.h"
#include "pc/video.h"

namespace frontend {

namespace {

constexpr size_t kWidth = 79;
constexpr size_t kOptionColumn = 28;

constexpr std::array<OptionDoc, 2> kDemoOptions = {{
    {"--earlier", "", false, "put an earlier installation into C:\\QVMAIN, for the update path"},
    {"--images", "", false, "run the PC on FAT disk images instead of folders",
     "A: the Quorvane disk's image, the Bootmoat image in the disk menu; C: and D: 32 MB FAT16 "
     "hard-disk images, DIR/c.img and DIR/d.img, made the first time"},
}};

constexpr std::array<OptionDoc, 1> kInspectOptions = {{
    {"--all", "", false, "list every record (a listing otherwise stops after the first 100)"},
}};

constexpr std::string_view kRunNotes =
    "Without --keys, qvpc runs on the terminal (at least 80x25): F12 opens the disk menu, "
    "whose Q ends the run. The exit status is COMMAND's DOS return code; 255 when the key "
    "script ran out while a program waited, when the run was ended, or when qvpc failed; "
    "2 for a bad command line or key script.";

constexpr std::string_view kKeysIntro =
    "Key scripts (--keys FILE): tokens separated by white space; # at the start of a token "
    "comments out the rest of the line.";

// The key script's tokens: what is written, and what it does.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kKeyTokens = {{
    {"\"text\"",
     "types each character (\\\" and \\\\ are the escapes); text is UTF-8, a character "
     "outside ASCII typed as its code page 437 one"},
    {"x", "a token of one character types that character"},
    {"key names",
     "in any case: Enter Esc Tab Backspace Space Up Down Left Right Home End PgUp "
     "PgDn Ins Del Shift+Tab F1-F12 Shift+F1-Shift+F10 Ctrl+F1-Ctrl+F10 Alt+F1-Alt+F10 "
     "Alt+A-Alt+Z Alt+0-Alt+9 Alt+- Alt+= Ctrl+A-Ctrl+Z Ctrl+Left Ctrl+Right Ctrl+Home "
     "Ctrl+End Ctrl+PgUp Ctrl+PgDn Ctrl+Backspace Ctrl+2 Ctrl+6 Ctrl+- Ctrl+] Ctrl+\\"},
    {"Key+XXXX", "the BIOS key word XXXX, four hex digits (Key+0082: Alt with 130 on the keypad)"},
    {"!ahead KEY", "KEY typed ahead, into the keyboard buffer"},
    {"!insert L: PATH",
     "put the disk PATH into floppy drive L: (a relative PATH is taken from "
     "the key script's folder; $QVPC_MEDIA/ stands for qvpc's own media)"},
    {"!eject L:", "take the disk out of floppy drive L:"},
    {"!dump NAME", "write NAME.screen and NAME.attrs when the program next waits for a key"},
}};

void AppendWrapped(std::string& out, std::string_view first, std::string_view indent,
                   const std::vector<std::string>& words) {
  std::string line(first);
  bool line_has_word = false;
  for (const std::string& word : words) {
    if (line_has_word && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = std::string(indent);
      line_has_word = false;
    }
    if (line_has_word) line += ' ';
    line += word;
    line_has_word = true;
  }
  out += line + "\n";
}

// The words of `text`, split at blanks and line ends.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    size_t end = text.find_first_of(" \n");
    if (end != 0) words.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return words;
}

// `text` wrapped to the width, the first line after `left` (padded to `column`), the others
// indented to `column`.
void AppendColumn(std::string& out, std::string left, size_t column, std::string_view text,
                  std::vector<std::string> more = {}) {
  left += left.size() + 2 > column ? "  " : std::string(column - left.size(), ' ');
  std::vector<std::string> words = Words(text);
  words.insert(words.end(), more.begin(), more.end());
  AppendWrapped(out, left, std::string(column, ' '), words);
}

std::string OptionLine(const OptionDoc& option) {
  std::string left = "  " + std::string(option.name);
  if (!option.value.empty()) left += " " + std::string(option.value);
  std::string line;
  AppendColumn(
      line, left, kOptionColumn, option.help,
      option.repeatable ? std::vector<std::string>{"(repeatable)"} : std::vector<std::string>{});
  if (!option.detail.empty()) {
    std::string indent(kOptionColumn + 2, ' ');
    AppendWrapped(line, indent, indent, Words(option.detail));
  }
  return line;
}

std::string Notes(std::string_view text) {
  std::string out;
  AppendWrapped(out, "", "", Words(text));
  return out;
}

std::string Capitalised(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

}  // namespace

std::vector<CommandDoc> Commands() {
  std::vector<CommandDoc> commands;
  // The run options live with their parser.
  commands.push_back(
      {"run",
       "COMMAND [TAIL]",
       "run one DOS command line on the PC, such as A:INSTALL",
       {{"machine options", RunOptionDocs(true)}, {"run options", RunOptionDocs(false)}},
       kRunNotes});
  commands.push_back({"demo",
                      "[DIR]",
                      "set up the demo PC in DIR (default ./demo-pc) once; run the installer",
                      {{"options", {kDemoOptions.begin(), kDemoOptions.end()}}}});
  commands.push_back({"mkdist",
                      "DIR",
                      "write the media: DIR/quorvane, DIR/bootmoat, DIR/earlier, and the images "
                      "DIR/quorvane.img, DIR/bootmoat.img",
                      {}});
  commands.push_back({"inspect",
                      "FILE",
                      "show a data file of the product (settings, log, users), decoded",
                      {{"options", {kInspectOptions.begin(), kInspectOptions.end()}}}});
  commands.push_back({"help",
                      "[COMMAND|keys]",
                      "show this help, a command's help, or the key names of key scripts",
                      {}});
  commands.push_back({"completion", "bash", "print a bash completion script for qvpc", {}});
  return commands;
}

const CommandDoc* FindCommand(const std::vector<CommandDoc>& commands, std::string_view name) {
  for (const CommandDoc& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

const OptionDoc* FindOption(const CommandDoc& command, std::string_view name) {
  for (const CommandDoc::Group& group : command.groups) {
    for (const OptionDoc& option : group.options) {
      if (option.name == name) return &option;
    }
  }
  return nullptr;
}

namespace {

// A command's usage after `first`, wrapped (unless `unbroken`), the lines after the first
// indented under its name's end.
std::string Usage(const CommandDoc& command, std::string_view first, bool unbroken = false) {
  std::vector<std::string> words;
  for (const CommandDoc::Group& group : command.groups) {
    for (const OptionDoc& option : group.options) {
      std::string word = "[" + std::string(option.name);
      if (!option.value.empty()) word += " " + std::string(option.value);
      word += "]";
      if (option.repeatable) word += "...";
      words.push_back(word);
    }
  }
  if (!command.operands.empty()) words.emplace_back(command.operands);
  std::string start = std::string(first) + "qvpc " + std::string(command.name) + " ";
  std::string out;
  if (unbroken) {
    out = start;
    for (const std::string& word : words) out += (&word == &words.front() ? "" : " ") + word;
    return out + "\n";
  }
  AppendWrapped(out, start, std::string(start.size(), ' '), words);
  return out;
}

}  // namespace

std::string UsageText(const CommandDoc& command) {
  return Usage(command, "usage: ");
}

std::string HelpText(const CommandDoc& command) {
  std::string out = UsageText(command);
  out += Notes(Capitalised(command.summary) + ".");
  for (const CommandDoc::Group& group : command.groups) {
    out += "\n" + Capitalised(group.title) + ":\n";
    for (const OptionDoc& option : group.options) out += OptionLine(option);
  }
  if (!command.notes.empty()) out += "\n" + Notes(command.notes);
  if (command.name == "help") out += "\n" + KeysHelpText();
  return out;
}

std::string OverviewText(const std::vector<CommandDoc>& commands, bool unbroken) {
  // One paragraph of usage lines, as help2man reads it for the man page's synopsis.
  std::string out;
  for (const CommandDoc& command : commands)
    out += Usage(command, out.empty() ? "Usage: " : "  or:  ", unbroken);
  out += "  or:  qvpc --help | --version\n";
  out += "qvpc " + std::string(kQvpcVersion) +
         ": an IBM PC with a DOS of its own, for the Quorvane installer.\n\n";
  out += "Commands:\n";
  for (const CommandDoc& command : commands) {
    AppendColumn(out, "  " + std::string(command.name), 14, command.summary);
  }
  for (const CommandDoc& command : commands) {
    for (const CommandDoc::Group& group : command.groups) {
      out += "\n" + Capitalised(group.title) + " of qvpc " + std::string(command.name) + ":\n";
      for (const OptionDoc& option : group.options) out += OptionLine(option);
    }
    if (!command.notes.empty()) out += "\n" + Notes(command.notes);
  }
  out += "\n" + KeysHelpText();
  out +=
      "\nEvery command takes --help. See README.md for the whole story (installed in\n"
      "PREFIX/share/doc/qvpc).\n";
  return out;
}

std::string VersionText() {
  return "qvpc " + std::string(kQvpcVersion) + "\n";
}

std::string KeysHelpText() {
  std::string out = Notes(kKeysIntro);
  for (const auto& [token, meaning] : kKeyTokens)
    AppendColumn(out, "  " + std::string(token), 20, meaning);
  return out;
}

namespace {

// Text for roff: a backslash as \e, a minus sign as \-.
std::string Roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string ManSynopsis(const std::vector<CommandDoc>& commands) {
  // No hyphenation, no stretched blanks; "\ " is a blank that never breaks a line.
  std::string out = "[SYNOPSIS]\n.nh\n.ad l\n";
  for (const CommandDoc& command : commands) {
    out += ".B qvpc " + Roff(command.name) + "\n";
    for (const CommandDoc::Group& group : command.groups) {
      for (const OptionDoc& option : group.options) {
        // \& first: a line that starts with [ would begin a section of the include file.
        out += "\\&[\\fB" + Roff(option.name) + "\\fR";
        if (!option.value.empty()) out += "\\ \\fI" + Roff(option.value) + "\\fR";
        out += std::string("]") + (option.repeatable ? "...\\&" : "") + "\n";
      }
    }
    if (!command.operands.empty()) out += "\\&" + Roff(command.operands) + "\n";
    out += ".br\n";
  }
  out += ".B qvpc\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n.ad\n.hy\n";
  return out;
}

std::string BashCompletion(const std::vector<CommandDoc>& commands) {
  std::string names;
  for (const CommandDoc& command : commands) names += std::string(command.name) + " ";
  std::string adapters;
  for (std::string_view adapter : pc::kAdapterNames) adapters += std::string(adapter) + " ";
  std::string out =
      "# bash completion for qvpc, written by `qvpc completion bash`.\n"
      "_qvpc() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  COMPREPLY=()\n"
      "  # bash parts words at : and =: --keys=F comes as --keys = F, --drive A:P as --drive A : "
      "P.\n"
      "  local at=$((COMP_CWORD-1))\n"
      "  if [ \"$cur\" = : ] || [ \"$cur\" = = ]; then cur=; at=$COMP_CWORD; fi\n"
      "  prev=${COMP_WORDS[at]}\n"
      "  if [ \"$prev\" = : ] || [ \"$prev\" = = ]; then\n"
      "    local before=${COMP_WORDS[at-1]} option=${COMP_WORDS[at-2]}\n"
      "    [ \"$option\" = = ] && option=${COMP_WORDS[at-3]}\n"
      "    if [ \"$prev\" = = ] && [[ $before == --* ]]; then\n"
      "      prev=$before\n"
      "    elif [ \"$option\" = --drive ] || [ \"$option\" = --media ]; then\n"
      "      COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "      return\n"
      "    fi\n"
      "  fi\n"
      "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
      "    COMPREPLY=($(compgen -W \"" +
      names +
      "--help --version\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  case \"${COMP_WORDS[1]}\" in\n";
  for (const CommandDoc& command : commands) {
    out += "    " + std::string(command.name) + ")\n";
    std::string options = "--help ";
    std::string files;
    std::string plain;
    for (const CommandDoc::Group& group : command.groups) {
      for (const OptionDoc& option : group.options) {
        options += std::string(option.name) + " ";
        if (option.value == "FILE")
          files += "|" + std::string(option.name);
        else if (!option.value.empty() && option.name != "--adapter")
          plain += "|" + std::string(option.name);
      }
    }
    out += "      case \"$prev\" in\n";
    if (FindOption(command, "--adapter"))
      out += "        --adapter) COMPREPLY=($(compgen -W \"" + adapters +
             "\" -- \"$cur\")); return ;;\n";
    if (!files.empty())
      out += "        " + files.substr(1) + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    if (!plain.empty()) out += "        " + plain.substr(1) + ") return ;;\n";
    out += "      esac\n";
    std::string operands;
    if (command.name == "help") operands = names + "keys";
    if (command.name == "completion") operands = "bash";
    out +=
        "      if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"" +
        options +
        "\" -- \"$cur\"))\n"
        "      else\n";
    if (!operands.empty())
      out += "        COMPREPLY=($(compgen -W \"" + operands + "\" -- \"$cur\"))\n";
    else if (command.operands == "DIR" || command.operands == "[DIR]")
      out += "        COMPREPLY=($(compgen -d -- \"$cur\"))\n";
    else
      out += "        COMPREPLY=($(compgen -f -- \"$cur\"))\n";
    out += "      fi\n      ;;\n";
  }
  out += "  esac\n}\ncomplete -o filenames -F _qvpc qvpc\n";
  return out;
}

}  // namespace frontend
