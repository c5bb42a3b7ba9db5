// Stand-in program that records how it was started.
// Usage: peer_argv OUT CODE [ARG...]
// Writes its working folder and then every ARG to OUT, each followed by a NUL
// byte, and exits with CODE.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3)
        return 100;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 101;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::fputs(cwd, out);
    std::fputc('\0', out);
    for (int i = 3; i < argc; ++i) {
        std::fputs(argv[i], out);
        std::fputc('\0', out);
    }
    std::fclose(out);
    return std::atoi(argv[2]);
}
