// Stand-in for another program holding a file: takes an exclusive flock on
// FILE, then creates READY and waits until it is ended by a signal.
// Usage: peer_flock FILE READY
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3)
        return 100;
    int fd = ::open(argv[1], O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 101;
    int ready = ::open(argv[2], O_WRONLY | O_CREAT, 0644);
    if (ready < 0)
        return 102;
    ::close(ready);
    for (;;)
        ::pause();
}
