#include "qvcopy/shared/qvcopy_state.h"

#include "services/exit_code.h"
#include "ui/console.h"
#include "ui/console_dos.h"

namespace qvcopy {

QvCopy::QvCopy(pc::ProgramContext& context)
    : ctx(context), ui(context.machine), dos(context.machine, context.psp) {
  // Every exit comes through here: the cursor, hidden by the dialogues, is shown again so that
  // DOS's prompt has one.
  ui.set_exit_code = [this](uint8_t code) {
    ui::ShowCursor(ui);
    services::SetExitCode(dos, code);
  };
  dos.free_memory = [this] { return ui::FreeMemory(ui); };
  dos.free_string_storage = [this] { return ui::FreeStringStorage(ui); };
}

}  // namespace qvcopy
