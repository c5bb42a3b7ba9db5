// Start to first paint: the program started on a project, timed from just
// before the process is made to its first painted window, beside a bare Qt
// main window started the same way (startup_bare_window). Both run offscreen
// in a private home folder and report through the first-paint probe, which
// ends them at once. Each iteration starts the bare window and then the
// program, so that the machine's load falls on both alike; the time of a
// repetition is the program's median, and the counters give both medians
// and their ratio (the program's start over the bare window's).
//
// Projects: the sample project that ships with the program, and a large one
// of 4096 sections with about 80 MB of section text. ORVALIN_STARTUP_PROGRAM
// names another build of the program to time (an older one, to compare).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchProject.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRunsPerRepetition = 10;
constexpr int kReportTimeoutMs = 30000;
constexpr size_t kLargeSectionBytes = 20 * 1024;  // 4096 of them: 80 MB

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The private folder the programs run in: their home, settings, data,
// runtime and temporary folders and the projects they open.
struct Workplace {
    std::string root;
    std::string sample;
    std::string large;
    std::vector<std::string> env;

    Workplace() {
        // Not in the program's private temporary folder: a program that
        // starts alone clears that folder of what earlier runs left.
        root = orvalin::platform::makeUniqueFolder("orvalin-startup-bench", fs::temp_directory_path().string())
                   .value_or("");
        if (root.empty())
            std::abort();
        for (const char* sub : {"config", "data", "cache", "runtime", "tmp"})
            fs::create_directory(root + "/" + sub);
        chmod((root + "/runtime").c_str(), 0700);
        sample = root + "/KRVProDemo.spp";
        fs::copy_file(fs::path(ORVALIN_SAMPLE_PROJECT), sample);
        env = {"HOME=" + root,
               "XDG_CONFIG_HOME=" + root + "/config",
               "XDG_DATA_HOME=" + root + "/data",
               "XDG_CACHE_HOME=" + root + "/cache",
               "XDG_RUNTIME_DIR=" + root + "/runtime",
               "TMPDIR=" + root + "/tmp",
               "QT_QPA_PLATFORM=offscreen",
               "ORVALIN_FIRST_PAINT_EXIT=1"};
        for (const char* keep : {"PATH", "LANG", "LC_ALL", "DBUS_SESSION_BUS_ADDRESS"})
            if (const char* v = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + v);
    }
    ~Workplace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    const std::string& largeProject() {
        if (large.empty()) {
            large = root + "/Large.spp";
            orvalin::store::KRVPIO io;
            const int s = orvalin::bench::createBenchProject(io, large, [](unsigned i) {
                std::string text = "SECTION " + std::to_string(100000 + i) + "\r\n";
                while (text.size() < kLargeSectionBytes)
                    text += "The contractor shall supply and install the work of this section as shown.\r\n";
                return orvalin::bench::BenchSection{std::nullopt, std::move(text)};
            });
            if (io.closeProject(s) != 0)
                std::abort();
        }
        return large;
    }
};

Workplace& workplace() {
    static Workplace w;
    return w;
}

// Starts exe with args and returns the milliseconds from just before the
// start to the first paint it reports; a negative number when it reported
// none, or when the window it painted first is not titled with mustShow (a
// message box in place of the project's window).
double startToFirstPaintMs(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& mustShow = {}) {
    Workplace& w = workplace();
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : w.env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, w.root.c_str());
    pid_t pid = 0;
    const int64_t start = monotonicNs();
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    std::string report;
    char buf[256];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, kReportTimeoutMs) <= 0)
            break;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        report.append(buf, size_t(n));
        if (report.find('\n') != std::string::npos)
            break;
    }
    close(out[0]);
    if (report.find('\n') == std::string::npos)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    long long painted = 0;
    int titleAt = 0;
    if (std::sscanf(report.c_str(), "first-paint %lld %n", &painted, &titleAt) != 1 || titleAt == 0)
        return -1;
    if (report.substr(size_t(titleAt)).find(mustShow) == std::string::npos)
        return -1;
    return double(painted - start) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const std::string& programPath() {
    static const std::string path = [] {
        const char* other = std::getenv("ORVALIN_STARTUP_PROGRAM");
        return std::string(other && *other ? other : ORVALIN_PROGRAM);
    }();
    return path;
}

void runStartups(benchmark::State& state, const std::string& project) {
    std::vector<double> bare, program;
    for (auto _ : state) {
        const double b = startToFirstPaintMs(ORVALIN_BARE_WINDOW, {});
        const double p = startToFirstPaintMs(programPath(), {project}, fs::path(project).filename().string());
        if (b < 0 || p < 0) {
            state.SkipWithError("a program did not paint its window");
            return;
        }
        bare.push_back(b);
        program.push_back(p);
        state.SetIterationTime(p / 1e3);
    }
    const double mb = median(bare), mp = median(program);
    state.counters["bare_ms"] = mb;
    state.counters["program_ms"] = mp;
    state.counters["ratio"] = mb > 0 ? mp / mb : 0;
}

void BM_StartToFirstPaint_Sample(benchmark::State& state) { runStartups(state, workplace().sample); }
BENCHMARK(BM_StartToFirstPaint_Sample)->UseManualTime()->Iterations(kRunsPerRepetition)->Unit(benchmark::kMillisecond);

void BM_StartToFirstPaint_Large(benchmark::State& state) { runStartups(state, workplace().largeProject()); }
BENCHMARK(BM_StartToFirstPaint_Large)->UseManualTime()->Iterations(kRunsPerRepetition)->Unit(benchmark::kMillisecond);

}  // namespace
