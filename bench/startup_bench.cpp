// Start-up cost of the game against a bare Qt window on the same display.
//
// Run without arguments this is the driver: it starts itself again and again as a probe,
// alternating the game's start-up with a window that does nothing, so both meet the same
// display, caches and machine load. Each probe prints monotonic-clock stamps of the first
// paints it sees and its peak resident memory; the driver turns them into medians.
//
// A player's first start goes through the launcher, which furnishes an empty data folder as
// the game starts; the driver starts the build tree's launcher with the probe in the game's
// place, on a new data folder and again on the same one, furnished.

#include "benchsupport.h"
#include "shell/startup.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kibibytes on Linux
}

// ---------------------------------------------------------------- probe (child) side

// Stamps the first paint each named window receives; the probe ends once `last` has painted.
class FirstPaintWatcher : public QObject
{
public:
    FirstPaintWatcher(std::vector<std::string> names, std::string last)
        : m_names(std::move(names))
        , m_last(std::move(last))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const std::string name = watched->objectName().toStdString();
        auto it = std::find(m_names.begin(), m_names.end(), name);
        if (it == m_names.end())
            return false;
        // Stdout goes to a pipe, so flush: the driver reads stamps as they come.
        std::printf("paint %s %" PRId64 "\n", name.c_str(), monotonicNs());
        std::fflush(stdout);
        m_names.erase(it);
        if (name == m_last) {
            // Queued, so the paint this event starts still completes before the loop ends.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    std::vector<std::string> m_names;
    std::string m_last;
};

int probeVelmo(int argc, char **argv)
{
    // Exactly the steps of the game's main().
    QApplication app(argc, argv);
    FirstPaintWatcher watcher({"Form01", "MDIForm1"}, "MDIForm1");
    app.installEventFilter(&watcher);
    Program::configureApplication();

    Program program;
    program.Main();
    const int rc = QApplication::exec();
    std::printf("maxrss %ld\n", peakRssKiB());
    return rc;
}

int probeBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintWatcher watcher({"bare"}, "bare");
    app.installEventFilter(&watcher);

    QWidget window;
    window.setObjectName(QStringLiteral("bare"));
    window.show();
    const int rc = QApplication::exec();
    std::printf("maxrss %ld\n", peakRssKiB());
    return rc;
}

// ---------------------------------------------------------------- driver side

struct ProbeResult
{
    std::optional<double> splashMs; // velmo only
    std::optional<double> mainMs;   // velmo: main window; bare: the bare window
    std::optional<long> maxRssKiB;
};

std::string selfPath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        fail("cannot find own executable: " + ec.message());
    return path.string();
}

constexpr int settleMs = 200;

std::string makeTempDir(const char *name)
{
    std::string path = std::string("/tmp/") + name + "-XXXXXX";
    if (!mkdtemp(path.data()))
        fail(std::string("mkdtemp: ") + std::strerror(errno));
    return path;
}

// What one start runs: `command` in `folder` (when not empty), with XDG_DATA_HOME set to
// `dataHome` (when not empty); `label` names it in messages.
struct Start
{
    std::vector<std::string> command;
    std::string folder;
    std::string dataHome;
    std::string label;
    bool velmo = true;
};

ProbeResult runStart(const Start &what, int timeoutMs)
{
    // The previous probe's exit keeps the X server and the kernel busy for a few tens of
    // milliseconds; a probe started at once pays for it, and the order of modes decides who.
    usleep(settleMs * 1000);

    int fds[2];
    if (pipe(fds) != 0)
        fail(std::string("pipe: ") + std::strerror(errno));
    std::vector<char *> argv;
    for (const std::string &arg : what.command)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const std::int64_t start = monotonicNs();
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (!what.folder.empty() && chdir(what.folder.c_str()) != 0)
            _exit(126);
        if (!what.dataHome.empty())
            setenv("XDG_DATA_HOME", what.dataHome.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);

    std::string output;
    const std::int64_t deadline = start + std::int64_t(timeoutMs) * 1'000'000;
    bool timedOut = false;
    for (;;) {
        const std::int64_t left = (deadline - monotonicNs()) / 1'000'000;
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{fds[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            fail(std::string("poll: ") + std::strerror(errno));
        if (ready == 0)
            continue; // the deadline check above ends the wait
        char buffer[512];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the probe closed its end: it has exited
        output.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (timedOut) {
        fail("probe '" + what.label + "' did not finish within " + std::to_string(timeoutMs / 1000) +
             " s (a window never painted?); its output so far:\n" + output);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string how = WIFSIGNALED(status) ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                                    : "exited with status " + std::to_string(WEXITSTATUS(status));
        fail("probe '" + what.label + "' " + how + "; its output:\n" + output);
    }

    ProbeResult result;
    const std::string_view bareName = "bare";
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        char name[64];
        std::int64_t stamp = 0;
        long rss = 0;
        if (std::sscanf(line.c_str(), "paint %63s %" SCNd64, name, &stamp) == 2) {
            const double ms = double(stamp - start) / 1e6;
            if (std::strcmp(name, "Form01") == 0)
                result.splashMs = ms;
            else if (std::strcmp(name, "MDIForm1") == 0 || name == bareName)
                result.mainMs = ms;
        } else if (std::sscanf(line.c_str(), "maxrss %ld", &rss) == 1) {
            result.maxRssKiB = rss;
        }
    }
    if ((what.velmo && !result.splashMs) || !result.mainMs || !result.maxRssKiB)
        fail("probe '" + what.label + "' finished without reporting every figure; its output:\n" + output);
    return result;
}

ProbeResult runProbe(const std::string &exe, const char *mode, int timeoutMs)
{
    // A fresh current folder, so the game creates its settings files as on a first start.
    const std::string dir = makeTempDir("velmo-bench");
    const ProbeResult result =
        runStart({{exe, "--probe", mode}, dir, {}, mode, std::strcmp(mode, "velmo") == 0}, timeoutMs);
    std::filesystem::remove_all(dir);
    return result;
}

// The build tree's launcher with the probe in the game's place: the one line naming the game
// changes, so every step before the game's own start-up is the launcher's.
std::string probeLauncher(const std::string &exe, const std::string &folder)
{
    FILE *in = std::fopen(VELMO_LAUNCHER, "r");
    if (!in)
        fail(std::string("cannot read the launcher " VELMO_LAUNCHER ": ") + std::strerror(errno));
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.append(buffer, n);
    std::fclose(in);

    const std::string key = "\nprogram=";
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        fail("the launcher " VELMO_LAUNCHER " has no line program=... naming the game");
    const std::size_t end = text.find('\n', at + 1);
    text.replace(at + key.size(), end - at - key.size(), "'" + exe + "'");

    const std::string path = folder + "/velmo-launch";
    FILE *out = std::fopen(path.c_str(), "w");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0)
        fail("cannot write " + path);
    if (chmod(path.c_str(), 0755) != 0)
        fail("chmod " + path + ": " + std::strerror(errno));
    return path;
}

struct Series
{
    std::vector<double> values;
    double med() const { return median(values); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
};

void printSeries(const char *label, const Series &s, const char *unit, int decimals)
{
    std::printf("%-36s median %7.*f %-3s (min %.*f, max %.*f; runs:", label, decimals, s.med(), unit, decimals,
                s.min(), decimals, s.max());
    for (double v : s.values)
        std::printf(" %.*f", decimals, v);
    std::printf(")\n");
}

int parseRuns(const char *text)
{
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (!text[0] || *end || n < 1 || n > 1000)
        fail(std::string("the number of runs must be a whole number from 1 to 1000, not '") + text + "'");
    return int(n);
}

int drive(int runs)
{
    constexpr int timeoutMs = 10'000;
    const std::string exe = selfPath();

    // One unrecorded start of each first, so fonts and libraries come from the page cache in
    // every measured run instead of only in the later ones.
    runProbe(exe, "velmo", timeoutMs);
    runProbe(exe, "bare", timeoutMs);

    Series bare, splash, mainWindow, bareRss, velmoRss;
    for (int i = 0; i < runs; ++i) {
        const ProbeResult v = runProbe(exe, "velmo", timeoutMs);
        const ProbeResult b = runProbe(exe, "bare", timeoutMs);
        splash.values.push_back(*v.splashMs);
        mainWindow.values.push_back(*v.mainMs);
        velmoRss.values.push_back(double(*v.maxRssKiB) / 1024.0);
        bare.values.push_back(*b.mainMs);
        bareRss.values.push_back(double(*b.maxRssKiB) / 1024.0);
    }

    // The launcher's first start against a later one, each pair on a data folder of its own.
    constexpr int launchTimeoutMs = 60'000;
    const std::string launcherFolder = makeTempDir("velmo-bench-launcher");
    const std::string launcher = probeLauncher(exe, launcherFolder);
    auto launchPair = [&](Series *first, Series *later) {
        const std::string dataHome = makeTempDir("velmo-bench-data");
        const Start start{{launcher, "--probe", "velmo"}, {}, dataHome, "launcher", true};
        const ProbeResult fresh = runStart(start, launchTimeoutMs);
        const ProbeResult again = runStart(start, launchTimeoutMs);
        // The pictures come beside the first start, U1.JPG last; by now they are all there.
        const bool furnished = std::filesystem::exists(dataHome + "/velmo/U1.JPG");
        std::filesystem::remove_all(dataHome);
        if (!furnished)
            fail("the launcher started the game without putting the pictures in its data folder");
        if (first) {
            first->values.push_back(*fresh.splashMs);
            later->values.push_back(*again.splashMs);
        }
    };
    Series firstStart, laterStart;
    launchPair(nullptr, nullptr);
    for (int i = 0; i < runs; ++i)
        launchPair(&firstStart, &laterStart);
    std::filesystem::remove_all(launcherFolder);

    const double paintRatio = splash.med() / bare.med();
    const double memoryRatio = velmoRss.med() / bareRss.med();
    constexpr double paintTarget = 1.3;
    constexpr double memoryTarget = 1.5;
    const double firstStartRatio = firstStart.med() / laterStart.med();
    constexpr double firstStartTarget = 1.5;
    // Judged on the figure as printed, so "1.50x" never reads as a miss of a 1.5x target.
    auto verdict = [](double ratio, double target) {
        return std::round(ratio * 100) <= std::round(target * 100) ? "met" : "MISSED";
    };

    std::printf("start-up: %d runs of each, alternated, after one warm-up of each, %d ms apart; "
                "times from process start\n",
                runs, settleMs);
    printSeries("bare window first paint:", bare, "ms", 1);
    printSeries("splash (Form01) first paint:", splash, "ms", 1);
    printSeries("main window (MDIForm1) first paint:", mainWindow, "ms", 1);
    printSeries("bare window peak memory:", bareRss, "MiB", 1);
    printSeries("game peak memory:", velmoRss, "MiB", 1);
    std::printf("launcher: %d pairs of a start on a new data folder and one on the same folder, after one "
                "warm-up pair; times from the launcher's start\n",
                runs);
    printSeries("splash, new data folder:", firstStart, "ms", 1);
    printSeries("splash, furnished data folder:", laterStart, "ms", 1);
    std::printf("splash paint ratio %.2fx, target within %.1fx of the bare window: %s\n", paintRatio, paintTarget,
                verdict(paintRatio, paintTarget));
    std::printf("peak memory ratio %.2fx, target within %.1fx of the bare window: %s\n", memoryRatio, memoryTarget,
                verdict(memoryRatio, memoryTarget));
    std::printf("first start ratio %.2fx, target within %.1fx of a later start: %s\n", firstStartRatio,
                firstStartTarget, verdict(firstStartRatio, firstStartTarget));
    std::printf("figure: startup.splash_paint_ratio = %.2f x\n", paintRatio);
    std::printf("figure: startup.main_window_paint_ms = %.1f ms\n", mainWindow.med());
    std::printf("figure: startup.peak_memory_ratio = %.2f x\n", memoryRatio);
    std::printf("figure: startup.first_start_splash_ratio = %.2f x\n", firstStartRatio);
    std::fflush(stdout);
    return 0;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: velmo_startup_bench [--runs N]\n"
                 "       (N defaults to $VELMO_BENCH_RUNS, else 9)\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--probe") == 0) {
        if (std::strcmp(argv[2], "velmo") == 0)
            return probeVelmo(argc, argv);
        if (std::strcmp(argv[2], "bare") == 0)
            return probeBare(argc, argv);
        usage();
    }

    int runs = 9;
    if (const char *env = std::getenv("VELMO_BENCH_RUNS"); env && *env)
        runs = parseRuns(env);
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0)
        runs = parseRuns(argv[2]);
    else if (argc != 1)
        usage();
    return drive(runs);
}
