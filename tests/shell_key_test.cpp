// The shell key is given only where the console is surely the sysop's.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "src/platform/shell_key.hpp"

namespace tarquell {
namespace {

TEST(ShellKey, APseudoTerminalNeedsTheSettingAndANonTerminalNeverHasIt) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. The slave
    // side can be opened once grantpt and unlockpt have succeeded.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    EXPECT_FALSE(shellKeyAllowed(slave, nullptr));
    EXPECT_FALSE(shellKeyAllowed(slave, "0"));
    EXPECT_FALSE(shellKeyAllowed(slave, "yes"));
    EXPECT_TRUE(shellKeyAllowed(slave, "1"));
    // The setting that was enough for the terminal does not help a pipe or an invalid descriptor,
    // so both conditions must hold.
    EXPECT_FALSE(shellKeyAllowed(pipeFds[0], "1"));
    EXPECT_FALSE(shellKeyAllowed(-1, "1"));

    for (int fd : {master, slave, pipeFds[0], pipeFds[1]}) close(fd);
}

}  // namespace
}  // namespace tarquell
