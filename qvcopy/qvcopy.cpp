#include "qvcopy/qvcopy.h"

#include "qvcopy/shared/qvcopy_state.h"
#include "qvcopy/start_up.h"

namespace qvcopy {

void RunQvCopy(pc::ProgramContext& ctx) {
  QvCopy q(ctx);
  StartUp(q);
}

pc::ProgramInfo QvCopyProgram() {
  pc::ProgramLayout layout;
  // A compiled program of some 60 KB that asks for 32 KB more and takes at most 64 KB more, so
  // that DOS keeps free memory for its text buffers.
  layout.image_bytes = 0xF000;
  layout.min_extra_paras = 0x0800;
  layout.max_extra_paras = 0x1000;
  layout.ss = 0x0F00;
  layout.sp = 0x8000;
  return {"QVCOPY", RunQvCopy, layout};
}

}  // namespace qvcopy
