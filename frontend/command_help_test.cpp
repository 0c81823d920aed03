#include "frontend/command_help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "frontend/commands.h"
#include "frontend/options.h"

namespace frontend {
namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result Call(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = Qvpc(args, out, err);
  return {status, out.str(), err.str()};
}

// The options a text names: "--word".
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> names;
  std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    names.insert(it->str());
  return names;
}

TEST(Help, EveryCommandAndTheVersionAnswerWithTheirTextAndStatusZero) {
  std::vector<std::vector<std::string>> calls = {
      {"--help"}, {"-h"}, {"help"}, {"--version"}, {"help", "keys"}};
  for (const CommandDoc& command : Commands()) {
    calls.push_back({std::string(command.name), "--help"});
    calls.push_back({"help", std::string(command.name)});
  }
  for (const auto& args : calls) {
    SCOPED_TRACE(args.front() + " " + args.back());
    Result r = Call(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
    // A help fits a terminal of 80 columns.
    size_t start = 0;
    for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
  }
  EXPECT_EQ(Call({"--version"}).out, "qvpc " + std::string(kQvpcVersion) + "\n");
  Result demo = Call({"demo", "--help"});
  EXPECT_EQ(demo.out.rfind("usage: qvpc demo [--earlier] [--images] [DIR]\n", 0), 0u) << demo.out;
  Result none = Call({});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("usage: qvpc run "), std::string::npos);
  EXPECT_EQ(Call({"nosuch"}).status, 2);
  EXPECT_EQ(Call({"help", "nosuch"}).status, 2);
}

// The help and the parser cannot drift: every option the help of run names is one the parser
// takes, every option the parser takes is in the help and in the usage lines, and so is every
// option the README documents for run.
TEST(Help, TheHelpOfRunNamesExactlyTheOptionsItsParserTakes) {
  const std::string help = Call({"run", "--help"}).out;
  const std::vector<CommandDoc> commands = Commands();
  const CommandDoc& run = *FindCommand(commands, "run");
  const std::string usage = UsageText(run);
  std::set<std::string> in_help = OptionsIn(help);
  in_help.erase("--help");
  std::set<std::string> taken;
  for (bool machine : {true, false}) {
    for (const OptionDoc& option : RunOptionDocs(machine)) taken.insert(std::string(option.name));
  }
  EXPECT_EQ(in_help, taken);
  for (const std::string& name : in_help) {
    SCOPED_TRACE(name);
    ParseOutcome parsed = ParseRunOptions(std::vector<std::string>{name});
    EXPECT_EQ(parsed.error.find("unknown option"), std::string::npos) << parsed.error;
    EXPECT_NE(usage.find("[" + name), std::string::npos);
  }
  EXPECT_NE(ParseRunOptions(std::vector<std::string>{"--nosuch"}).error.find("unknown option"),
            std::string::npos);
  std::ifstream readme(std::string(QV_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << readme.rdbuf();
  std::string machine_and_run = text.str();
  machine_and_run = machine_and_run.substr(machine_and_run.find("Machine options:"));
  machine_and_run = machine_and_run.substr(0, machine_and_run.find("For example"));
  for (const std::string& name : OptionsIn(machine_and_run)) {
    EXPECT_TRUE(in_help.count(name)) << name << " is in the README but not in the help";
  }
}

TEST(Help, TheDemoTakesTheOptionsItsHelpNamesAndRefusesOthers) {
  for (const std::string& name : OptionsIn(Call({"demo", "--help"}).out)) {
    if (name == "--help") continue;
    Result r = Call({"demo", name});  // not a terminal here: refused for that, not the option
    EXPECT_NE(r.err.find("runs on a terminal"), std::string::npos) << name << ": " << r.err;
  }
  Result bad = Call({"demo", "--nosuch"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(
      bad.err,
      "qvpc demo: unknown option \"--nosuch\"\nusage: qvpc demo [--earlier] [--images] [DIR]\n");
}

// A command line qvpc cannot take says what it refuses, with status 2 and nothing on stdout.
TEST(Help, ACommandLineItCannotTakeSaysWhy) {
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } kCases[] = {
      {{"frobnicate"}, "qvpc: unknown command \"frobnicate\" (qvpc --help lists the commands)"},
      {{"help", "frobnicate"}, "qvpc help: no help on \"frobnicate\""},
      {{"help", "run", "demo"}, "qvpc help: one COMMAND only, not also \"demo\""},
      {{"completion", "zsh"}, "qvpc completion: no completion script for \"zsh\" (bash only)"},
      {{"completion"}, "usage: qvpc completion bash"},
  };
  for (const auto& c : kCases) {
    Result r = Call(c.args);
    EXPECT_EQ(r.status, 2) << c.first_line;
    EXPECT_EQ(r.out, "") << c.first_line;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
  }
}

// The completion script offers the commands, the options of a command and the adapters.
TEST(Help, TheBashCompletionOffersCommandsOptionsAndAdapters) {
  if (std::system("bash -c true 2> /dev/null") != 0) GTEST_SKIP() << "no bash";
  const std::string script = Call({"completion", "bash"}).out;
  // Paths to complete: bash parts a word at : and = (COMP_WORDBREAKS), so "--drive A:x" comes
  // as the words --drive, A, : and x.
  const std::string dir = ::testing::TempDir() + "/qvpc-completion-" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/floppy");
  std::filesystem::create_directories(dir + "/here");
  std::ofstream(dir + "/disk.img") << "";
  std::ofstream(dir + "/here/c.img") << "";
  struct Case {
    std::string words;
    int cword;
    std::string expected;
  } cases[] = {
      {"qvpc de", 1, "demo"},
      {"qvpc run --ad", 2, "--adapter"},
      {"qvpc run --adapter ega", 3, "ega-mono ega ega-ecd"},
      {"qvpc run --adapter = ega", 4, "ega-mono ega ega-ecd"},
      {"qvpc demo --", 2, "--help --earlier --images"},
      {"qvpc help ke", 2, "keys"},
      {"qvpc run --drive A : " + dir + "/di", 5, dir + "/disk.img"},
      {"qvpc run --drive A :", 4, "c.img"},  // right after the colon, in the current folder
      {"qvpc run --drive = c : " + dir + "/fl", 6, dir + "/floppy"},
      {"qvpc run --keys " + dir + "/di", 3, dir + "/disk.img"},
      {"qvpc run --keys = " + dir + "/di", 4, dir + "/disk.img"},
      {"qvpc run --media Bootmoat = " + dir + "/fl", 5, dir + "/floppy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::string input = script + "\ncd '" + dir + "/here'; COMP_WORDS=(" + c.words +
                        "); COMP_CWORD=" + std::to_string(c.cword) +
                        "; _qvpc; echo \"${COMPREPLY[*]}\"\n";
    // A name of this process's own: several test runs may share the temporary folder.
    std::string file =
        ::testing::TempDir() + "/qvpc-completion-" + std::to_string(getpid()) + ".sh";
    std::ofstream(file) << input;
    FILE* p = popen(("bash " + file).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    std::string got = fgets(line, sizeof line, p) ? line : "";
    pclose(p);
    std::remove(file.c_str());
    EXPECT_EQ(got, c.expected + "\n");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace frontend
