#pragma once

#include <cstdint>
#include <string_view>

#include "qvcopy/shared/qvcopy_state.h"

namespace qvcopy {

// The console's erase-file operation run inside the DOS services' frame, so that a drive that is
// not ready or write-protected answers with an error number instead of DOS's "Abort, Retry,
// Fail?" prompt. Returns 0 or the services' error number, which also stays in ServiceError.
uint16_t EraseWithinServices(QvCopy& q, std::string_view path);

}  // namespace qvcopy
