#pragma once
// The two prompts that stop output until the caller answers.

namespace tarquell {

struct DoorSession;

// "Press [ENTER] to continue..." and one answer, whatever it is.
void pressEnterPrompt(DoorSession& session);
// The pager: Enter or C continues, N runs non-stop for the rest of the
// session, any other answer repeats the prompt.
void morePrompt(DoorSession& session);

}  // namespace tarquell
