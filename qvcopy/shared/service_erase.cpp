#include "qvcopy/shared/service_erase.h"

#include "services/error_state.h"
#include "services/service_frame.h"
#include "ui/console_dos.h"

namespace qvcopy {

uint16_t EraseWithinServices(QvCopy& q, std::string_view path) {
  uint16_t code = 0;
  services::RunService(q.dos, [&] { code = ui::EraseFile(q.ui, path); });
  if (q.dos.service_error == services::kNoError && code != 0)
    services::SetDosError(q.dos, services::ErrorNumberForCode(code));
  return q.dos.service_error;
}

}  // namespace qvcopy
