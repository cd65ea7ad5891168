#include "src/supervision/sysop_chat.hpp"

#include "src/door_session.hpp"

namespace tarquell {

void sysopChat(DoorSession&) {}

}  // namespace tarquell
