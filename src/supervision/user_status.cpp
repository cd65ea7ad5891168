#include "src/supervision/user_status.hpp"

#include "src/door_session.hpp"

namespace tarquell {

void showUserStatus(DoorSession&) {}

}  // namespace tarquell
