#include "frontend/commands.h"
#include "world/media.h"

namespace frontend {

int MkdistCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: qvpc mkdist DIR\n";
    return 2;
  }
  std::string error = world::WriteMedia(args[0]);
  if (!error.empty()) {
    err << "qvpc mkdist: " << error << "\n";
    return 1;
  }
  out << "wrote " << args[0] << "/quorvane, " << args[0] << "/bootmoat, " << args[0]
      << "/earlier and the images " << args[0] << "/quorvane.img, " << args[0] << "/bootmoat.img\n";
  return 0;
}

}  // namespace frontend
