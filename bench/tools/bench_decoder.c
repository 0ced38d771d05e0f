/* A stand-in decoder for the conversion benchmark: with four arguments (INPUT SWITCH -o OUTPUT) it burns
 * BENCH_BURN_MS milliseconds of CPU when asked, writes one byte to OUTPUT and exits. */
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double cpuMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const char *burn = getenv("BENCH_BURN_MS");
    if (burn) {
        const double until = cpuMs() + atof(burn);
        volatile unsigned long x = 0;
        while (cpuMs() < until)
            for (int i = 0; i < 10000; ++i)
                x += (unsigned long)i;
    }
    const int fd = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, "x", 1) != 1)
        return 1;
    close(fd);
    return 0;
}
