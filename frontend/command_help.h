// The commands of qvpc and their options, as one table that both the parsers and the help use, so
// that the help never names an option the parser does not take or leaves one out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace frontend {

inline constexpr std::string_view kQvpcVersion = "1.0";

// One option: its name, the name of its value (empty for a flag), whether it may be given more
// than once, and its help: one line, and more lines of detail when it needs them.
struct OptionDoc {
  std::string_view name;
  std::string_view value;
  bool repeatable = false;
  std::string_view help;
  std::string_view detail = {};
};

struct CommandDoc {
  std::string_view name;      // "run"
  std::string_view operands;  // "COMMAND [TAIL]"
  std::string_view summary;   // one line
  // Option groups with their titles ("machine options").
  struct Group {
    std::string_view title;
    std::vector<OptionDoc> options;
  };
  std::vector<Group> groups;
  std::string_view notes = {};  // printed after the options
};

// Every command, in the order the help lists them.
std::vector<CommandDoc> Commands();
// The command named `name`, or null.
const CommandDoc* FindCommand(const std::vector<CommandDoc>& commands, std::string_view name);
const CommandDoc* FindCommand(std::vector<CommandDoc>&& commands, std::string_view name) = delete;
// The option of `command` named `name`, or null.
const OptionDoc* FindOption(const CommandDoc& command, std::string_view name);

// "usage: qvpc run [--drive L:PATH[,FIELDS]]... [--cwd L:\PATH] ... COMMAND [TAIL]", wrapped.
std::string UsageText(const CommandDoc& command);
// `qvpc COMMAND --help`: the usage, the summary and every option with a line each.
std::string HelpText(const CommandDoc& command);
// `qvpc --help`: the usage of every command, then every command's help. With `unbroken`, each
// command's usage is one line however long, as help2man reads usage lines.
std::string OverviewText(const std::vector<CommandDoc>& commands, bool unbroken = false);
std::string VersionText();
// `qvpc help keys`: the key script's tokens and key names.
std::string KeysHelpText();
// The man page's synopsis, for help2man's --include: every command's usage on a line of its own
// in roff, left-aligned, an option never parted from its value.
std::string ManSynopsis(const std::vector<CommandDoc>& commands);
// A bash completion script for qvpc: commands, options, adapters and `help` topics.
std::string BashCompletion(const std::vector<CommandDoc>& commands);

}  // namespace frontend
