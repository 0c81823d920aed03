#include <string_view>

#include "frontend/command_help.h"
#include "frontend/commands.h"

namespace frontend {

namespace {

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

}  // namespace

int Qvpc(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const std::vector<CommandDoc> commands = Commands();
  if (args.empty()) {
    for (const CommandDoc& command : commands) err << UsageText(command);
    err << "qvpc --help tells more.\n";
    return 2;
  }
  const std::string& name = args.front();
  std::span<const std::string> rest = args.subspan(1);
  if (IsHelp(name)) {
    out << OverviewText(commands);
    return 0;
  }
  if (name == "--version") {
    out << VersionText();
    return 0;
  }
  const CommandDoc* command = FindCommand(commands, name);
  if (command == nullptr) {
    err << "qvpc: unknown command \"" << name << "\" (qvpc --help lists the commands)\n";
    return 2;
  }
  if (!rest.empty() && IsHelp(rest.front())) {
    out << HelpText(*command);
    return 0;
  }
  if (name == "help") {
    if (rest.empty()) {
      out << OverviewText(commands);
      return 0;
    }
    if (rest.front() == "keys") {
      out << KeysHelpText();
      return 0;
    }
    const CommandDoc* topic = FindCommand(commands, rest.front());
    if (topic == nullptr) {
      err << "qvpc help: no help on \"" << rest.front() << "\"\n" << UsageText(*command);
      return 2;
    }
    if (rest.size() > 1) {
      err << "qvpc help: one COMMAND only, not also \"" << rest[1] << "\"\n" << UsageText(*command);
      return 2;
    }
    out << HelpText(*topic);
    return 0;
  }
  if (name == "completion") {
    if (rest.size() != 1 || rest.front() != "bash") {
      if (!rest.empty())
        err << "qvpc completion: no completion script for \"" << rest.front() << "\" (bash only)\n";
      err << UsageText(*command);
      return 2;
    }
    out << BashCompletion(commands);
    return 0;
  }
  if (name == "run") return RunCommand(rest, out, err);
  if (name == "demo") return DemoCommand(rest, out, err);
  if (name == "mkdist") return MkdistCommand(rest, out, err);
  return InspectCommand(rest, out, err);
}

}  // namespace frontend
