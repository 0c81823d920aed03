#include "sweep/scenarios.h"

#include "harness/test_pc.h"

namespace sweep {

namespace {

// A hard disk in use: start-up files, a program of the user's, and in the product's directory
// (when there is one) a file the user keeps there.
Tree UserDisk() {
  return {{"AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n"},
          {"CONFIG.SYS", "FILES=20\r\nBUFFERS=20\r\n"},
          {"DOS", std::string(kDirectory)},
          {"DOS\\EDIT.COM", "the user's editor"}};
}

void AddUserFileInProductDir(Tree& tree) {
  tree[std::string(kProductDir) + "\\MYNOTES.TXT"] = "the user's notes\r\n";
}

}  // namespace

std::vector<Scenario> Scenarios(const std::filesystem::path& media) {
  Scenario install{"install", UserDisk(),
                   "I Enter Enter Enter Space Enter Enter Enter !insert A: bootmoat Space", 131,
                   ""};

  Scenario update{"update", UserDisk(),
                  "I Enter Enter Enter Enter Space Enter Enter !insert A: bootmoat Space", 131, ""};
  update.before["AUTOEXEC.QV"] = "PATH C:\\DOS\r\n";
  update.before[std::string(kProductDir)] = std::string(kDirectory);
  for (const std::filesystem::directory_entry& e :
       std::filesystem::directory_iterator(media / "earlier")) {
    update.before[std::string(kProductDir) + "\\" + e.path().filename().string()] =
        harness::ReadHostFile(e.path());
  }
  AddUserFileInProductDir(update.before);

  ReplaySetup clean_install;
  clean_install.media = media;
  clean_install.c = install.before;
  clean_install.keys = install.keys;
  Scenario removal{"removal", Replay(clean_install).c,
                   "R Enter Enter Enter Enter Enter !insert A: bootmoat Space", 195, ""};
  removal.before[std::string(kProductDir) + "\\QVPASS"] = "the product's passwords";
  AddUserFileInProductDir(removal.before);

  install.again_keys = update.again_keys = update.keys;
  removal.again_keys = removal.keys;
  removal.run_again_ends_clean = true;
  return {install, update, removal};
}

}  // namespace sweep
