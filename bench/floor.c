/* The floor for bench/compare: the least a door can do on the caller's line.
 *
 *   floor            writes two lines to the device named by TARQUELL_COM1,
 *                    waits for one key, answers it with a line end, exits 0
 *   floor lines N    writes N coloured lines of 89 bytes there and prints its
 *                    processor time per line
 */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int open_line(void) {
    const char *device = getenv("TARQUELL_COM1");
    if (device == NULL) return -1;
    const int fd = open(device, O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    struct termios modes;
    if (tcgetattr(fd, &modes) == 0) {
        cfmakeraw(&modes);
        tcsetattr(fd, TCSANOW, &modes);
    }
    return fd;
}

static int write_all(int fd, const char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) return -1;
        bytes += n;
        size -= (size_t)n;
    }
    return 0;
}

static double cpu_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    const int fd = open_line();
    if (fd < 0) return 2;
    if (argc == 3 && strcmp(argv[1], "lines") == 0) {
        const int lines = atoi(argv[2]);
        char line[90];
        memcpy(line, "\x1b[1;37;40m", 10);
        memset(line + 10, 'x', 77);
        memcpy(line + 87, "\r\n", 2);
        const double start = cpu_seconds();
        for (int i = 0; i < lines; ++i)
            if (write_all(fd, line, 89) != 0) return 1;
        printf("floor's own processor time: %.2f us per line\n", (cpu_seconds() - start) / lines * 1e6);
        return 0;
    }
    static const char greeting[] = "Floor door\r\nPress a key to continue...";
    if (write_all(fd, greeting, sizeof greeting - 1) != 0) return 1;
    struct pollfd watched = {fd, POLLIN, 0};
    char key;
    for (;;) {
        if (poll(&watched, 1, -1) < 0) continue;
        if (read(fd, &key, 1) != 1) return 1; /* hung up */
        break;
    }
    write_all(fd, "\r\n", 2);
    tcdrain(fd);
    return 0;
}
