#include "frontend/commands.h"

namespace frontend {

int InspectCommand(std::span<const std::string>, std::ostream&, std::ostream& err) {
  err << "qvpc inspect: not available yet\n";
  return 1;
}

}  // namespace frontend
