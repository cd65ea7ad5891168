/* Modem lines for devices that have none, for tests.
 *
 * Preloaded (LD_PRELOAD) with TARQUELL_TEST_MODEM_FILE naming a file, this
 * library answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC from that file
 * whenever the real ioctl fails with ENOTTY or EINVAL, as it does on a
 * pseudo-terminal. The file holds the modem bits (TIOCM_* values) as one
 * decimal number: a test writes DCD, CTS, DSR and RI there, and reads back
 * DTR and RTS, the only bits the set requests change. Updates are written to
 * a temporary file and renamed over the old one, so a reader always sees a
 * whole value (a test that changes the file while the door runs should do
 * the same: a file read half-written makes the request fail as it would
 * have without this library). Without the variable, or for any other request, every call
 * goes to the real ioctl unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

typedef int (*ioctl_function)(int, unsigned long, ...);

static const int settable = TIOCM_DTR | TIOCM_RTS;

/* The bits in the file; 0 on success, -1 when it cannot be read. */
static int read_bits(const char *path, int *bits) {
    char text[32];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    char *end = NULL;
    const long value = strtol(text, &end, 10);
    if (end == text) return -1;
    *bits = (int)value;
    return 0;
}

static int write_bits(const char *path, int bits) {
    char temporary[4096];
    char text[32];
    if (snprintf(temporary, sizeof temporary, "%s.%ld.tmp", path, (long)getpid()) >= (int)sizeof temporary) return -1;
    const int length = snprintf(text, sizeof text, "%d\n", bits);
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    const int written = write(fd, text, (size_t)length) == length;
    if (close(fd) != 0 || !written || rename(temporary, path) != 0) {
        unlink(temporary);
        return -1;
    }
    return 0;
}

/* The request answered from the file: 0, or -1 when the file fails. */
static int answer(const char *path, unsigned long request, int *arg) {
    int bits = 0;
    if (read_bits(path, &bits) != 0) return -1;
    switch (request) {
    case TIOCMGET:
        *arg = bits;
        return 0;
    case TIOCMSET:
        return write_bits(path, (bits & ~settable) | (*arg & settable));
    case TIOCMBIS:
        return write_bits(path, bits | (*arg & settable));
    default: /* TIOCMBIC */
        return write_bits(path, bits & ~(*arg & settable));
    }
}

int ioctl(int fd, unsigned long request, ...) {
    static ioctl_function real_ioctl;
    va_list arguments;
    va_start(arguments, request);
    void *arg = va_arg(arguments, void *);
    va_end(arguments);

    if (real_ioctl == NULL) real_ioctl = (ioctl_function)dlsym(RTLD_NEXT, "ioctl");
    if (real_ioctl == NULL) {
        errno = ENOSYS;
        return -1;
    }
    const int result = real_ioctl(fd, request, arg);
    if (result == 0) return result;
    const int failure = errno;
    const char *path = getenv("TARQUELL_TEST_MODEM_FILE");
    const int modem_request =
        request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (path == NULL || !modem_request || (failure != ENOTTY && failure != EINVAL) || arg == NULL ||
        answer(path, request, (int *)arg) != 0) {
        errno = failure;
        return result;
    }
    return 0;
}
