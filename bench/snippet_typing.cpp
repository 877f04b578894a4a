// Typing into a text view with the snippet expansion proxy as its delegate
// (the application's own snippet settings, the bundle's "Default"), beside
// typing the same characters into the same kind of view without it (snippets
// off), in the same run, paired: 6,000 characters of prose, one keystroke at
// a time, as the note editor gets them (target: at most 1.5 times). The
// same typing with a snippet whose abbreviation has 100,000 letters (a
// shared text's bound) shared beside the defaults, keeping case or ignoring
// it, beside typing without snippets (target: at most twice). And
// expansions whose output is large, beside building an output of the same
// length by appending (the floor of any filler): 33,000 date codes, a
// clipboard macro repeated to the filled-in text's bound, and a snippet
// typed in capitals whose text follows their case.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/ProcessSettings.hpp"
#include "bench/PairedRuns.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Paths.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TextView.hpp"
#include "platform/Window.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "snippets/SNPMacroFiller.hpp"
#include "snippets/SNPSnippetGroup.hpp"
#include "snippets/SNPSnippetsController.hpp"

namespace {

constexpr int kTyped = 6000;

// The note editor's part: it hears of every change.
struct Editor : platform::TextViewDelegate {
    long changes = 0;
    void textViewDidChange(platform::TextView&) override { ++changes; }
};

std::string prose(std::size_t length) {
    static const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "and",
                                  "keeps", "on", "running", "through", "long", "notes", "überall", "東京"};
    std::mt19937 rng(7);
    std::string text;
    while (platform::TextInput::utf16Length(text) < static_cast<long>(length)) {
        text += words[rng() % 18];
        text += rng() % 12 ? " " : "\n";
    }
    return text;
}

// Types the characters one by one into a fresh editing view.
std::string typeInto(platform::TextViewDelegate* delegate, const std::vector<std::string>& keys) {
    platform::Window window(platform::Rect(0, 0, 320, 480));
    auto view = std::make_shared<platform::TextView>(platform::Rect(0, 0, 320, 400));
    window.addSubview(view);
    view->setDelegate(delegate);
    view->becomeFirstResponder();
    for (const std::string& key : keys) view->typeText(key);
    view->resignFirstResponder();
    view->setDelegate(nullptr);
    return view->text();
}

struct Folders {
    Folders() {
        root = std::filesystem::temp_directory_path() / ("plinkora-bench-snippets-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        platform::Paths::useRoot(root.string());
        platform::RunLoop::main().adoptCurrentThread();
    }
    ~Folders() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

// The prose typed in turns into a view with the proxy as its delegate and
// into one without it; an expansion or a lost character stops the benchmark.
void typeBesideNoSnippets(benchmark::State& state) {
    const std::string text = prose(kTyped);
    const std::vector<std::string> keys = platform::TextInput::characters(text);
    Editor plain, behind;
    SNPDelegateController proxy;
    proxy.setNextDelegate(&behind);
    std::string on, off;
    bench::runPaired(
        state, [&] { on = typeInto(&proxy, keys); }, [&] { off = typeInto(&plain, keys); }, [](bool) {});
    if (on != text || off != text) state.SkipWithError("the typed text differs");
    state.counters["characters"] = static_cast<double>(keys.size());
}

void TypingWithSnippets(benchmark::State& state) {
    Folders folders;
    SNPSnippetsController::snippetsController().reset();   // the bundle's default settings
    typeBesideNoSnippets(state);
    if (SNPSnippetsController::snippetsController().allSnippets().empty())
        state.SkipWithError("no snippets were loaded");
}

constexpr std::size_t kAbbreviationLetters = 100000;

// The bundle's default settings and a group holding one snippet whose
// abbreviation has 100,000 letters, keeping case (mode 0) or ignoring it
// (1), shared on the pasteboard as the snippet application shares them and
// loaded. Its last letter is the typed text's commonest.
void shareLongAbbreviation(int mode) {
    SNPSnippetsController& store = SNPSnippetsController::snippetsController();
    store.reset();
    platform::Value settings = *store.settings();
    std::mt19937 rng(11);
    std::string abbreviation;
    while (abbreviation.size() + 1 < kAbbreviationLetters) abbreviation += static_cast<char>('a' + rng() % 26);
    abbreviation += 'e';
    platform::Dictionary& d = settings.mutableDictionary();
    d["groupsTE2"].mutableArray().emplace_back(platform::Dictionary{
        {"uuidString", platform::Value("LONG-GROUP")},
        {"name", platform::Value("long")},
        {"snippetUUIDs", platform::Value(platform::Array{platform::Value("LONG-SNIPPET")})},
        {"expandAfterMode", platform::Value(0)}});
    d["snippetsTE2"].mutableArray().emplace_back(platform::Dictionary{
        {"uuidString", platform::Value("LONG-SNIPPET")},
        {"abbreviation", platform::Value(abbreviation)},
        {"plainText", platform::Value("a long one")},
        {"abbreviationMode", platform::Value(mode)}});
    platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard, true)
        ->setString(settings.toXMLPropertyList());
    store.clearSettings();
    store.load();
}

void TypingWithLongAbbreviation(benchmark::State& state) {
    Folders folders;
    SNPSnippetsController& store = SNPSnippetsController::snippetsController();
    shareLongAbbreviation(static_cast<int>(state.range(0)));
    if (store.lookBehind() == SNPTypedTail::lookBehindOf(kAbbreviationLetters) && store.allSnippets().size() > 1)
        typeBesideNoSnippets(state);
    else
        state.SkipWithError("the long abbreviation was not loaded");
    platform::Pasteboard::remove(SNPSnippetsController::kSettingsPasteboard);
    store.reset();
}

// One snippet's expansion, the way the proxy makes it.
std::string expand(const std::string& snippetText, const std::string& typed, int mode) {
    SNPMacroFiller filler(nullptr, [] { return std::optional<std::string>(std::string(1000, 'c')); });
    std::string text = snippetText;
    long cursor = 0;
    filler.formatPlainText(text, &cursor, SNPMacroFiller::Snippet{&filler, snippetText, mode}, typed, mode);
    return text;
}

struct Large {
    const char* name;
    std::string text;
    std::string typed;
    int mode;
};

const Large& large(int which) {
    static const Large cases[] = {
        {"date codes", [] {
             std::string t;
             for (int i = 0; i < 33000; ++i) t += i % 2 ? "%d" : "-";
             return t;
         }(), "dd", 0},
        {"clipboard repeated", [] {
             std::string t;
             for (int i = 0; i < 200; ++i) t += "%clipboard ";
             return t;
         }(), "cb", 0},
        {"case follows", std::string(90000, 'x') + " words", "XO", 2},
    };
    return cases[which];
}

void LargeExpansion(benchmark::State& state) {
    Folders folders;
    const Large& c = large(static_cast<int>(state.range(0)));
    std::string made;
    const std::size_t length = expand(c.text, c.typed, c.mode).size();
    bench::runPaired(
        state, [&] { made = expand(c.text, c.typed, c.mode); },
        [&] {
            std::string floor;
            while (floor.size() < length) floor.append(16, 'x');
            benchmark::DoNotOptimize(floor);
        },
        [](bool) {});
    state.counters["output_chars"] = static_cast<double>(made.size());
}

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("TypingWithSnippets", TypingWithSnippets)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (int mode = 0; mode < 2; ++mode)
        benchmark::RegisterBenchmark("TypingWithLongAbbreviation", TypingWithLongAbbreviation)
            ->Arg(mode)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    for (int which = 0; which < 3; ++which)
        benchmark::RegisterBenchmark("LargeExpansion", LargeExpansion)
            ->Arg(which)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntyping %d characters, snippets on / off, median of pair ratios (target: at most 1.5):\n", kTyped);
    std::printf("  off %8.2f ms, on %8.2f ms, ratio %.2f\n", reporter.counter("TypingWithSnippets", -1, "bare_ms"),
                reporter.counter("TypingWithSnippets", -1, "project_ms"),
                reporter.counter("TypingWithSnippets", -1, "ratio"));
    std::printf("typing %d characters with a shared abbreviation of %zu letters / without snippets, median of pair\n"
                "ratios (target: at most 2):\n",
                kTyped, kAbbreviationLetters);
    for (int mode = 0; mode < 2; ++mode)
        std::printf("  %-13s off %8.2f ms, on %8.2f ms, ratio %.2f\n", mode ? "ignoring case" : "keeping case",
                    reporter.counter("TypingWithLongAbbreviation", mode, "bare_ms"),
                    reporter.counter("TypingWithLongAbbreviation", mode, "project_ms"),
                    reporter.counter("TypingWithLongAbbreviation", mode, "ratio"));
    std::printf("large expansions, filler / appending the same length:\n");
    for (int which = 0; which < 3; ++which)
        std::printf("  %-20s floor %8.2f ms, filler %8.2f ms\n", large(which).name,
                    reporter.counter("LargeExpansion", which, "bare_ms"),
                    reporter.counter("LargeExpansion", which, "project_ms"));
    benchmark::Shutdown();
    return 0;
}
