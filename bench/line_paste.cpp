// A long paste at the terminal application's prompt after a combining
// mark, beside the same paste where no character of no width was ever
// typed, in the same run, paired: 4,000 "é" pasted at once after `tap e`,
// U+0301 and 漢, and after `tap e` and 漢, each in a copy of the
// application of its own at a pseudo-terminal of 100 columns. Timed from
// the paste's write until the prompt has drawn what follows it in the same
// write (Ctrl-R's search, drawn once every key before it has been handed
// to the line editor and checked), in UTF-8's locale and C's (target: at
// most 1.5 times). Once a mark has been typed, each key is followed by the
// check that reads the line and may draw it anew.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/PairedRuns.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kPasted = 4000;
const std::string kAcute = "\xCC\x81", kHan = "\xE6\xBC\xA2", kE = "\xC3\xA9";

// The terminal application at a pseudo-terminal of its own (50 rows of 100
// columns) on a data folder of its own, its prompt reading lines.
class Application {
public:
    Application(const std::string& locale, const fs::path& folder) {
        fs::create_directories(folder);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool dropped = false;
            for (const char* drop : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "TZ=", "LANG=", "LC_ALL=", "LANGUAGE=", "TERM="})
                dropped = dropped || entry.rfind(drop, 0) == 0;
            if (!dropped) env.push_back(entry);
        }
        for (const std::string& set : {"XDG_DATA_HOME=" + (folder / "data").string(),
                                       "XDG_CONFIG_HOME=" + (folder / "config").string(), std::string("TZ=UTC"),
                                       "LANG=" + locale, std::string("TERM=xterm")})
            env.push_back(set);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = PLINKORA_CLI_EXECUTABLE, device = "--device", phone = "phone";
        std::vector<char*> argv{program.data(), device.data(), phone.data(), nullptr};
        winsize size{};
        size.ws_row = 50;
        size.ws_col = 100;
        int application = -1;
        if (::openpty(&terminal_, &application, nullptr, nullptr, &size) != 0) return;
        ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminal_, F_SETFL, ::fcntl(terminal_, F_GETFL) | O_NONBLOCK);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::login_tty(application) != 0) ::_exit(126);
            const int err = ::open((folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(application);
        // Its prompt reads lines once a command typed is answered.
        send("tap Mark\n");
        ready_ = pid_ > 0 && awaitShown("Mark\" on screen", 0, 120);
        settle(1000);
    }

    ~Application() {
        if (pid_ > 0) {
            send("\x07\x15quit\n");
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= until) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                pump(10);
            }
        }
        if (terminal_ >= 0) ::close(terminal_);
    }

    bool ready() const { return ready_; }
    const std::string& shown() const { return shown_; }

    // Typed into the terminal, written as it takes it while what the application shows is read.
    void send(const std::string& bytes) {
        unsent_ += bytes;
        pump(0);
    }

    // Whether the terminal shows `text` past `from` within `seconds`.
    // (Each read is looked through once: the output of a paste may run to megabytes.)
    bool awaitShown(const std::string& text, std::size_t from, int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (shown_.find(text, from) == std::string::npos) {
            from = std::max(from, shown_.size() >= text.size() ? shown_.size() - text.size() + 1 : 0);
            if (std::chrono::steady_clock::now() >= until || !pump(50)) return false;
        }
        return true;
    }

    // Reads what the application shows until it has shown nothing for `ms`.
    void settle(int ms) {
        std::size_t seen = 0;
        do {
            seen = shown_.size();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < until && pump(ms)) {
            }
        } while (shown_.size() != seen);
    }

private:
    // Writes what is to be typed and reads what is shown, waiting `ms` at
    // the most for either; false once the terminal has closed.
    bool pump(int ms) {
        if (terminal_ < 0) return false;
        pollfd wait{terminal_, static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT)), 0};
        if (::poll(&wait, 1, ms) < 0) return errno == EINTR;
        if (wait.revents & POLLOUT) {
            const ssize_t written = ::write(terminal_, unsent_.data(), unsent_.size());
            if (written > 0) unsent_.erase(0, static_cast<std::size_t>(written));
        }
        if (wait.revents & (POLLIN | POLLHUP)) {
            char bytes[65536];
            const ssize_t got = ::read(terminal_, bytes, sizeof bytes);
            if (got > 0) shown_.append(bytes, static_cast<std::size_t>(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        }
        return true;
    }

    int terminal_ = -1;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string shown_, unsent_;
};

// The line typed before the paste: the line before (and a search left
// open) taken away first.
void typeBefore(Application& application, const std::string& typed) {
    const std::size_t from = application.shown().size();
    application.send("\x07\x15" + typed);
    application.awaitShown(kHan, from, 120);
    application.settle(100);
}

// The paste, and the search after it: drawn within two minutes.
bool paste(Application& application, const std::string& pasted) {
    const std::size_t from = application.shown().size();
    application.send(pasted + "\x12");
    return application.awaitShown("search \"", from, 120);
}

// The title the answer to running `typed` and `pasted` names, "" for none.
std::string titleRun(Application& application, const std::string& typed, const std::string& pasted) {
    const std::size_t from = application.shown().size();
    application.send("\x07\x15" + typed + pasted + "\r");
    if (!application.awaitShown("\" on screen", from, 120)) return {};
    const std::string& shown = application.shown();
    const std::size_t named = shown.find("nothing titled \"", from);
    std::string title;
    for (std::size_t i = named + 16; named != std::string::npos && i < shown.size() && shown.compare(i, 11, "\" on screen") != 0;
         ++i)
        if (shown[i] != '\r' && shown[i] != '\n') title += shown[i];
    return title;
}

void PasteAfterAMark(benchmark::State& state) {
    const std::string locale = state.range(0) ? "C" : "C.UTF-8";
    const fs::path root =
        fs::temp_directory_path() / ("plinkora-bench-paste-" + std::to_string(std::random_device{}()));
    std::string pasted;
    for (int i = 0; i < kPasted; ++i) pasted += kE;
    const std::string marked = "tap e" + kAcute + kHan, plain = "tap e" + kHan;
    {
        Application withMark(locale, root / "mark"), without(locale, root / "plain");
        if (!withMark.ready() || !without.ready()) {
            state.SkipWithError("the application did not come to its prompt");
        } else {
            bool drawn = true;
            bench::runPaired(
                state, [&] { drawn = paste(withMark, pasted) && drawn; },
                [&] { drawn = paste(without, pasted) && drawn; },
                [&](bool isProject) { typeBefore(isProject ? withMark : without, isProject ? marked : plain); });
            if (!drawn) state.SkipWithError("a paste was not drawn within two minutes");
            else if (titleRun(withMark, marked, pasted) != marked.substr(4) + pasted ||
                     titleRun(without, plain, pasted) != plain.substr(4) + pasted)
                state.SkipWithError("a line did not arrive whole");
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    state.counters["characters"] = kPasted;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int locale = 0; locale < 2; ++locale)
        benchmark::RegisterBenchmark("PasteAfterAMark", PasteAfterAMark)
            ->Arg(locale)
            ->Iterations(15)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\npasting %d characters at the prompt after a combining mark / where none was typed, median of\n"
                "pair ratios (target: at most 1.5):\n",
                kPasted);
    for (int locale = 0; locale < 2; ++locale)
        std::printf("  %-8s without %8.2f ms, after a mark %8.2f ms, ratio %.2f\n", locale ? "C" : "C.UTF-8",
                    reporter.counter("PasteAfterAMark", locale, "bare_ms"),
                    reporter.counter("PasteAfterAMark", locale, "project_ms"),
                    reporter.counter("PasteAfterAMark", locale, "ratio"));
    benchmark::Shutdown();
    return 0;
}
