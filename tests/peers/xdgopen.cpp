// Stand-in for xdg-open: records its arguments in "<file>.opened" (each
// followed by a NUL byte) and ends with the exit code xdg-open would give for
// the case the file's name ends with:
//   .syntax 1, .gone 2, .noassoc 3, .failed 4, .denied 5, .odd 9,
//   .slow sleeps 3 s and exits 0, anything else 0.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

static bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    const std::string file = argv[argc - 1];
    if (std::FILE* out = std::fopen((file + ".opened").c_str(), "wb")) {
        for (int i = 1; i < argc; ++i) {
            std::fputs(argv[i], out);
            std::fputc('\0', out);
        }
        std::fclose(out);
    }
    if (endsWith(file, ".syntax")) return 1;
    if (endsWith(file, ".gone")) return 2;
    if (endsWith(file, ".noassoc")) return 3;
    if (endsWith(file, ".failed")) return 4;
    if (endsWith(file, ".denied")) return 5;
    if (endsWith(file, ".odd")) return 9;
    if (endsWith(file, ".slow")) {
        // Outlives the test: let go of its output so nobody waits on the pipe.
        for (int fd = 0; fd <= 2; ++fd)
            ::close(fd);
        ::sleep(3);
    }
    return 0;
}
