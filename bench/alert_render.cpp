// Drawing a phone screen under an alert whose message is long (200 KB and
// 1 MB of words from outside, a few paragraphs), with the terminal renderer,
// against a bare greedy wrap of the same bytes into the same boxed lines
// (the floor of any renderer), in the same run, paired. Prints the median
// of the pair ratios and the time of one drawing (target: the 1 MB alert
// in under a second).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "app/ProcessSettings.hpp"
#include "bench/PairedRuns.hpp"
#include "platform/AlertView.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Window.hpp"

namespace {

const int kKilobytes[] = {200, 1024};
constexpr int kColumns = 36;  // an alert's box on a phone

std::string longMessage(int kilobytes) {
    std::mt19937 rng(11);
    static const char* words[] = {"the", "meeting", "moved", "to", "Thursday", "überweisung", "bitte", "call",
                                  "back", "東京", "report", "due", "\x1b[2J", "soon"};
    std::string text;
    const std::size_t size = static_cast<std::size_t>(kilobytes) * 1024;
    while (text.size() < size) {
        text += words[rng() % 14];
        text += rng() % 200 ? " " : "\n";
    }
    return text;
}

// Cuts at the last space that fits (bytes for columns), boxes each line.
std::string bareWrap(const std::string& text, int width) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        while (start < end) {
            std::size_t cut = end - start <= static_cast<std::size_t>(width) ? end : text.rfind(' ', start + width);
            if (cut == std::string::npos || cut <= start || cut > end) cut = std::min(end, start + width);
            out += "| ";
            out.append(text, start, cut - start);
            out.append(static_cast<std::size_t>(width) - std::min<std::size_t>(width, cut - start), ' ');
            out += " |\n";
            start = cut < end && text[cut] == ' ' ? cut + 1 : cut;
        }
        start = end + 1;
    }
    return out;
}

void AlertRender(benchmark::State& state) {
    const std::string message = longMessage(static_cast<int>(state.range(0)));
    platform::Window window(platform::Rect(0, 0, 320, 480));
    auto alert = platform::AlertView::create("From outside", message, nullptr, "OK");
    alert->show();
    std::size_t drawn = 0, bare = 0;
    bench::runPaired(
        state, [&] { drawn = platform::ScreenRenderer::render(window).size(); },
        [&] { bare = bareWrap(message, kColumns).size(); });
    platform::ButtonSheet::resetAll();
    if (drawn < message.size() || bare < message.size()) state.SkipWithError("the alert was not drawn whole");
    state.counters["KB"] = static_cast<double>(state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    for (int size : kKilobytes)
        benchmark::RegisterBenchmark("AlertRender", AlertRender)->Arg(size)->UseManualTime()->Unit(benchmark::kMillisecond);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nrenderer / bare wrap of an alert's message, median of pair ratios (target: one drawing under 1 s):\n");
    for (int size : kKilobytes)
        std::printf("  %5d KB: bare %8.2f ms, renderer %8.2f ms, ratio %.2f\n", size,
                    reporter.counter("AlertRender", size, "bare_ms"), reporter.counter("AlertRender", size, "project_ms"),
                    reporter.counter("AlertRender", size, "ratio"));
    benchmark::Shutdown();
    return 0;
}
