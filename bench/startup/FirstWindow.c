/* Time to a program's first window on screen: starts the program on the X
 * display in DISPLAY (a private Xvfb, where nothing else maps windows),
 * waits for the first top-level window to be mapped, then ends the program.
 *
 *   bench_first_window <program> [arguments...]
 *
 * Prints the wall seconds from the start to the first mapped window and the
 * processor seconds the program used until it was ended right after. Exits
 * with 1 when no window shows within 60 seconds or the program ends first. */
#include <X11/Xlib.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_first_window <program> [arguments...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);

    const double start = now();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }

    const int fd = ConnectionNumber(display);
    double mapped = -1;
    while (mapped < 0 && now() - start < 60) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect) {
                mapped = now() - start;
                break;
            }
        }
        if (mapped >= 0)
            break;
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "%s ended before showing a window\n", argv[1]);
            return 1;
        }
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        struct timeval wait = {0, 2000};
        select(fd + 1, &read, NULL, NULL, &wait);
    }
    kill(child, SIGKILL);
    int status;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    XCloseDisplay(display);
    if (mapped < 0) {
        fprintf(stderr, "%s showed no window within 60 seconds\n", argv[1]);
        return 1;
    }
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
                       + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    printf("%.6f %.6f\n", mapped, cpu);
    return 0;
}
