// The terminal application: reads the settings and opens the database, runs
// the application's launch (the three tabs) and reads the driver's commands
// from the terminal, or from a script file ("-" for standard input),
// printing the screen after each. Quitting (the command or the end of the
// input) leaves the application as the platform does: resign active,
// background, terminate, so the clean-up runs; so do Ctrl-C, SIGINT, SIGTERM
// and SIGHUP (cli/LeavingSignals: a second one, or a SIGQUIT, ends it at
// once, the terminal's modes put back), and so
// does an output found closed (a pipe whose reader has gone: `| head`, a
// pager left with q), which is then written no more. An output whose reader
// reads late is waited for; one nobody reads (a pager at its first page)
// holds a screen only until a signal asks to leave. Exits with 1
// when it cannot start or a command of the script was refused, 2 on a wrong
// argument.
//
//   plinkora [--device phone|tablet] [--clock SECONDS] [--columns N] [--rows N]
//            [--trust-authority FILE] [--service-address URL] [script-file | -]
//
// From a terminal the prompt edits lines and keeps a history, each screen
// replaces the last, and a screen wider than the terminal is drawn at its
// width. --columns sets the screen's width (at least 40) for scripts too;
// without it a script's screens have one column for 8 points. --rows sets
// the terminal's height (at least 12), for scripts too: a taller screen
// shows a stretch of its lines that `scroll` moves; without it a script's
// screens are whole and a terminal's height is asked.
//
// --clock pins the clock at that many seconds since 1970 (time then moves
// only by "wait" and "away"); without it the system clock runs, and "away"
// moves the application's clock forward by the seconds given at once.
//
// --trust-authority makes the certificate authorities of FILE (PEM) the ones
// the service's certificate is checked against, instead of the system's:
// certificates are still checked, only against that authority (the local
// test service's, written by plinkora_test_service). --service-address
// stores the setting ServiceAddress (an https URL), kept for later launches.

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/PlinkoraAppDelegate.hpp"
#include "app/ProcessSettings.hpp"
#include "cli/AppCommands.hpp"
#include "cli/Launch.hpp"
#include "cli/LeavingSignals.hpp"
#include "cli/LineEditor.hpp"
#include "cli/TypedText.hpp"
#include "platform/ApplicationDelegate.hpp"
#include "platform/Clock.hpp"
#include "platform/Console.hpp"
#include "platform/DescriptorOutput.hpp"
#include "platform/Device.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/TerminalSession.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "store/PlinkoraDB.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/Network.hpp"

namespace {

int usage() {
    std::cerr << "usage: plinkora [--device phone|tablet] [--clock SECONDS] [--columns N] [--rows N]\n"
                 "                [--trust-authority FILE] [--service-address URL] [script-file | -]\n";
    return 2;
}

// A whole number from `low` to `high` written out alone, else none.
std::optional<int> wholeNumber(const std::string& text, int low, int high) {
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high) return std::nullopt;
    return n;
}

std::optional<double> secondsSince1970(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !(v >= 0) || v > 4102444800.0) return std::nullopt;
    return v;
}

// Whether both descriptors are the same terminal.
bool sameTerminal(int a, int b) {
    struct stat one {}, other {};
    return ::isatty(a) && ::isatty(b) && ::fstat(a, &one) == 0 && ::fstat(b, &other) == 0 && one.st_rdev == other.st_rdev;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap and SQLite as the application runs them, first thing.
    app::applyProcessSettings();
    // Characters are read, measured and drawn at the terminal as UTF-8,
    // whatever locale the environment names (the application's texts are
    // UTF-8): the character type alone, before any thread runs.
    useUtf8CharacterType();
    // Before any thread is made, so that each is made with them blocked; and
    // the terminal's modes before the line editor changes them.
    blockLeavingSignals();
    keepTerminalModes();
    // Everything the application writes to its standard output (screens,
    // answers, prompts) goes through one buffer, which finds a closed output
    // at the first write after it closed and asks to leave, as a signal does;
    // nothing is written there after that. An output that takes nothing for
    // now (its reader reads late) is waited for. Never destroyed: the stream
    // flushes it as the process ends.
    auto* output = new platform::DescriptorOutput(STDOUT_FILENO, [] { platform::TerminalSession::requestLeave(); });
    std::cout.rdbuf(output);
    takeLeavingSignals([output] {
        platform::TerminalSession::requestLeave();
        // The main thread takes the leave from its run loop: a screen it is
        // writing to an output nobody reads (a pager at its first page, a
        // reader stopped) ends now rather than when the reader goes, and
        // nothing after it waits for that output either; nor for standard
        // error (a console line the clean-up writes to the same terminal).
        output->stopWaiting();
        platform::Console::stopWaiting();
    });
    std::optional<std::string> script;
    platform::DeviceKind device = platform::DeviceKind::Phone;
    std::optional<double> pinnedClock;
    int columns = 0, rows = 0;
    std::optional<std::string> authority, serviceAddress;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--device" && i + 1 < argc) {
            std::string kind = argv[++i];
            if (kind == "phone") device = platform::DeviceKind::Phone;
            else if (kind == "tablet") device = platform::DeviceKind::Tablet;
            else return usage();
        } else if (arg == "--clock" && i + 1 < argc) {
            pinnedClock = secondsSince1970(argv[++i]);
            if (!pinnedClock) return usage();
        } else if (arg == "--columns" && i + 1 < argc) {
            const auto n = wholeNumber(argv[++i], 40, 1000);
            if (!n) {
                std::cerr << "plinkora: --columns takes a width from 40 to 1000\n";
                return usage();
            }
            columns = *n;
        } else if (arg == "--rows" && i + 1 < argc) {
            const auto n = wholeNumber(argv[++i], 12, 1000);
            if (!n) {
                std::cerr << "plinkora: --rows takes a height from 12 to 1000\n";
                return usage();
            }
            rows = *n;
        } else if (arg == "--trust-authority" && i + 1 < argc) {
            std::error_code error;
            authority = std::filesystem::absolute(argv[++i], error).string();
            const std::string problem = error ? error.message() : authorityFileProblem(*authority);
            if (!problem.empty()) {
                std::cerr << "plinkora: cannot use the authority file \"" << argv[i] << "\": " << problem << "\n";
                return usage();
            }
        } else if (arg == "--service-address" && i + 1 < argc) {
            serviceAddress = argv[++i];
            if (const std::string problem = serviceAddressProblem(*serviceAddress); !problem.empty()) {
                std::cerr << "plinkora: cannot use the service address: " << problem
                          << "; --service-address takes an https address with a host name or IP address and an "
                             "optional port, like https://127.0.0.1:8443\n";
                return usage();
            }
        } else if (!script && (arg == "-" || arg.rfind("--", 0) != 0)) {
            script = arg;
        } else {
            return usage();
        }
    }
    std::ifstream scriptFile;
    if (script && *script != "-") {
        scriptFile.open(*script);
        if (!scriptFile) {
            std::cerr << "plinkora: cannot read the script \"" << *script << "\"\n";
            return 1;
        }
    }
    if (pinnedClock)
        platform::Clock::setShared(std::make_shared<platform::ManualClock>(*pinnedClock));
    else
        platform::Clock::setShared(std::make_shared<platform::ShiftedClock>());
    platform::Device::setKind(device);
    if (authority) HTTPConnection::setTrustedCertificatesFile(*authority);
    if (!launchApplication()) return 1;
    if (serviceAddress) {
        Network::setServiceAddress(*serviceAddress);
        platform::UserDefaults::standard().synchronize();
    }

    addApplicationCommands();
    auto delegate = std::make_shared<PlinkoraAppDelegate>();
    const bool terminal = !script && ::isatty(STDIN_FILENO);
    std::istream& in = scriptFile.is_open() ? static_cast<std::istream&>(scriptFile) : std::cin;
    platform::ScreenRenderer::setFrameColumns(columns);
    platform::TerminalSession::Options options;
    options.interactive = terminal;
    if (terminal) {
        options.readLine = readEditedLine;
        options.lineRefusal = editedLineRefusal;
        options.drawOverLine = drawOverEditedLine;
        options.redraw = ::isatty(STDOUT_FILENO);
        if (columns == 0) options.terminalColumns = terminalColumns;
        if (options.redraw) options.terminalRows = terminalRows;
        // Console lines (standard error) on the prompt's terminal go above the prompt, not through the line.
        if (sameTerminal(STDOUT_FILENO, STDERR_FILENO)) platform::Console::setWriteAround(writeAboveEditedLine);
    } else {
        // A script's line that holds bytes that make no character is not
        // run (a comment's bytes run nothing).
        options.lineRefusal = [](const std::string& line) {
            return scriptLineRefusal(platform::TerminalSession::withoutComment(line));
        };
    }
    if (rows > 0) options.terminalRows = [rows] { return rows; };
    // After the application's termination: workers still running (start-up
    // chores, a sync, an import) end before the process does (its shared
    // objects go with the static destructors), and what they wrote after the
    // clean-up reaches the file too; nothing writes after this.
    const auto afterTermination = [] {
        platform::WorkerThread::cancelAndJoinAll();
        PlinkoraDB::sharedDB().checkpointLog();
    };
    // A signal, or the output found closed: the application leaves as
    // "quit" makes it leave, from where the session is (a line awaited, a
    // command running), with its status.
    options.leaveNow = [&](int status) {
        // The line editor may hold the terminal in its own modes (the
        // line's reader ends its read first, so that it sets them no more),
        // and the prompt's line is left unended.
        endLineEditing();
        restoreTerminalModes();
        if (options.redraw) std::cout << "\n" << std::flush;
        platform::Application::terminate();
        afterTermination();
        std::exit(status);
    };
    const int status = platform::Application::run(
        delegate, std::nullopt, [&] { return platform::TerminalSession::run(in, std::cout, options); });
    afterTermination();
    return status;
}
