// Reading a task list reply with the service client's reply parser (records
// built, texts kept), against a bare libxml2 SAX pass over the same bytes
// that only visits the elements (the floor of any reader), in the same run,
// paired: a page of 500 tasks and a document of 14,000 tasks. Prints the
// median of the pair ratios (target: at most 1.3).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "app/ProcessSettings.hpp"
#include "bench/BareSAX.hpp"
#include "bench/PairedRuns.hpp"
#include "platform/Paths.hpp"
#include "platform/XMLParser.hpp"
#include "sync/Network.hpp"

namespace {

const int kSizes[] = {500, 14000};

// A getTasks reply as the service writes one: every field of a task, texts
// of the lengths users write (titles, tags, notes of a few lines).
std::string taskReply(int tasks) {
    std::mt19937 rng(7);
    auto words = [&rng](int n) {
        static const char* vocabulary[] = {"call", "buy", "milk", "report", "send", "the", "plan", "review", "&amp;",
                                           "garden", "car", "tax", "meeting", "notes", "draft"};
        std::string text;
        for (int i = 0; i < n; ++i) text += std::string(i ? " " : "") + vocabulary[rng() % 15];
        return text;
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tasks num=\"" + std::to_string(tasks) +
                      "\" total=\"" + std::to_string(tasks) + "\">";
    for (int i = 1; i <= tasks; ++i) {
        auto element = [&xml](const char* name, const std::string& value) {
            xml.append("<").append(name).append(">").append(value).append("</").append(name).append(">");
        };
        xml += "<task>";
        element("id", std::to_string(100000 + i));
        element("parent", "0");
        element("children", "0");
        element("title", words(1 + static_cast<int>(rng() % 6)));
        element("tag", rng() % 3 ? "" : words(2));
        element("folder", std::to_string(rng() % 12));
        element("context", std::to_string(rng() % 6));
        element("goal", "0");
        element("location", "0");
        element("added", "1767225600");
        element("modified", std::to_string(1767225600 + i));
        element("startdate", "0");
        xml += "<duedate modifier=\"0\">" + std::to_string(1767225600 + 86400 * (i % 90)) + "</duedate>";
        for (const char* name : {"duetimegmt", "starttimegmt", "reminder", "repeat"}) element(name, "0");
        element("rep_advanced", rng() % 8 ? "" : "Every 1 week");
        element("status", std::to_string(rng() % 10));
        element("star", std::to_string(rng() % 2));
        element("priority", std::to_string(rng() % 4));
        for (const char* name : {"length", "timer", "timeron", "completed"}) element(name, "0");
        element("note", rng() % 2 ? "" : words(10 + static_cast<int>(rng() % 40)));
        for (const char* name : {"morder", "shared", "via", "hasattach", "added_by"}) element(name, "0");
        xml += "</task>";
    }
    return xml + "</tasks>";
}

// The floor: libxml2's push parser over the same bytes, in the same pieces,
// every callback an empty visit.
void onStart(void* context, const xmlChar* name, const xmlChar** attributes) {
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(attributes);
}
void onEnd(void* context, const xmlChar* name) { benchmark::DoNotOptimize(name); }
void onCharacters(void* context, const xmlChar* text, int length) { benchmark::DoNotOptimize(text); }

bool bareVisit(const std::string& document) { return bench::bareSAXParse(document, onStart, onEnd, onCharacters); }

void ReplyParse(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    const std::string document = taskReply(tasks);
    Network& network = Network::sharedNetwork();
    bool ok = true;
    bench::runPaired(
        state,
        [&] {
            network.setCurrentMethod(kMethodGetTasks);
            ok = network.parseReply(document) && network.records().size() == static_cast<std::size_t>(tasks) && ok;
        },
        [&] { ok = bareVisit(document) && ok; });
    if (!ok) state.SkipWithError("a reply did not parse");
    state.counters["MB"] = static_cast<double>(document.size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(document.size()));
}

}  // namespace

int main(int argc, char** argv) {
    app::applyProcessSettings();   // the heap and SQLite as the application runs them
    benchmark::Initialize(&argc, argv);
    const auto root = std::filesystem::temp_directory_path() / ("plinkora-replies-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root);
    platform::Paths::useRoot(root.string());
    for (int size : kSizes)
        benchmark::RegisterBenchmark("ReplyParse", ReplyParse)->Arg(size)->UseManualTime()->Unit(benchmark::kMillisecond);
    bench::CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nreply parser / bare SAX visit, median of pair ratios (target: at most 1.3):\n");
    for (int size : kSizes) {
        std::printf("  %6d tasks (%.1f MB): bare %8.2f ms, parser %8.2f ms, ratio %.2f\n", size,
                    reporter.counter("ReplyParse", size, "MB"), reporter.counter("ReplyParse", size, "bare_ms"),
                    reporter.counter("ReplyParse", size, "project_ms"), reporter.counter("ReplyParse", size, "ratio"));
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
