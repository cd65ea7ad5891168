#include "src/supervision/sysop_shell.hpp"

#include "src/door_session.hpp"

namespace tarquell {

void sysopShell(DoorSession&) {}

}  // namespace tarquell
