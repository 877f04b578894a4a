// Measuring a task note's height as the note area does
// (PZNoteViewController::textHeight, lines broken by TextMeasure) for a
// note of 100,000 letters without a space and for the same letters in
// words, beside a bare greedy wrap of the same text by the same character
// widths (the floor of any line breaker), in the same run, paired.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/ProcessSettings.hpp"
#include "bench/PairedRuns.hpp"
#include "platform/Font.hpp"
#include "screens/editing/PZNoteViewController.hpp"

namespace {

constexpr int kLetters = 100000;
constexpr float kWidth = 280;   // the note area of a phone

std::string note(bool words) {
    std::string text;
    for (int i = 0; i < kLetters; ++i) {
        text += static_cast<char>('a' + i % 26);
        if (words && i % 7 == 6) text += ' ';
    }
    return text;
}

// Lines of a greedy wrap by character widths alone; ASCII text.
long bareLines(const std::string& text, const platform::Font& font) {
    const platform::FontMetrics& metrics = platform::FontMetrics::shared();
    long lines = 1;
    double x = 0;
    for (char c : text) {
        const double w = metrics.advance(font, static_cast<char32_t>(c));
        if (x + w > kWidth && c != ' ') {
            ++lines;
            x = 0;
        }
        x += w;
    }
    return lines;
}

void NoteHeight(benchmark::State& state) {
    const std::string text = note(state.range(0) != 0);
    const platform::Font font = platform::Font::systemFont(15);
    float height = 0;
    long lines = 0;
    bench::runPaired(
        state, [&] { height = PZNoteViewController::textHeight(text, kWidth); },
        [&] { lines = bareLines(text, font); });
    if (height <= 0 || lines <= 0) state.SkipWithError("nothing was measured");
    state.counters["height"] = height;
}

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    for (int words : {0, 1})
        benchmark::RegisterBenchmark("NoteHeight", NoteHeight)->Arg(words)->UseManualTime()->Unit(benchmark::kMillisecond);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthe height of a note of %d letters, note area / bare greedy wrap, median of pair ratios:\n", kLetters);
    for (int words : {0, 1})
        std::printf("  %-18s bare %8.2f ms, note area %8.2f ms, ratio %.1f\n", words ? "in words" : "one long word",
                    reporter.counter("NoteHeight", words, "bare_ms"), reporter.counter("NoteHeight", words, "project_ms"),
                    reporter.counter("NoteHeight", words, "ratio"));
    benchmark::Shutdown();
    return 0;
}
