/*
 * Runs a table of errno values through doorErrorForErrno and compares each result with the door's
 * own error number.
 */
#include "src/platform/errno_mapping.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tarquell {
namespace {

TEST(ErrnoToDoorError, MapsEachFailureToTheDoorsNumber) {
    const struct {
        int err;
        int code;
    } cases[] = {
        {ENOENT, 53},  {ENOTDIR, 76}, {ELOOP, 76},  {ENAMETOOLONG, 64}, {EACCES, 70}, {EPERM, 70},
        {EISDIR, 75},  {EROFS, 75},   {ETXTBSY, 75}, {EBUSY, 75},      {ENOSPC, 61}, {EDQUOT, 61},
        {EFBIG, 61},   {EIO, 57},     {ENXIO, 68},  {ENODEV, 68},      {EMFILE, 67}, {ENFILE, 67},
        {ENOMEM, 7},   {EINVAL, 75},  {EAGAIN, 75}, {EPIPE, 75},       {0, 75},
    };
    // Several values share a number, and even 0, which is no failure, gives 75; the strerror text
    // tells which row failed.
    for (const auto& c : cases) {
        EXPECT_EQ(doorErrorForErrno(c.err), c.code) << std::strerror(c.err);
    }
}

}  // namespace
}  // namespace tarquell
