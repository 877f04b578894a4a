// A task or notebook page whose add the service answered with HTTP 500
// (having made nothing, as far as the device can tell) is held back while
// the service may still make it, and sent by the first sync past that time.
// The logs name a held record by its title, written so that no title can
// break or fake a log line; a sync's counts say what went out (a held record
// is not sent, nor one that waits for its parent); and a parent's count of
// its subtasks agrees with the device's rows and the service's whether its
// held subtask has gone yet or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "platform/Device.hpp"
#include "store/LeftAdd.hpp"
#include "tests/sync/CoordinatorFixture.hpp"

namespace {

class HeldAddTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit, as after every login
        platform::Device::setTimeZoneIdentifier("UTC");
    }

    // A kind of record whose add is held: made on the device with its own sync asked for (its row id).
    struct Kind {
        const char* name;
        const char* method;
        const char* serviceKind;
        const char* logWord;   // as the logs name the kind
        const char* countWord;   // as the sync's counts name it
        std::int32_t queued;
        std::function<std::uint32_t(HeldAddTest&, const std::string& title)> add;
        std::function<std::shared_ptr<SyncableObject>(std::uint32_t rowid)> find;
    };
    static std::vector<Kind> kinds() {
        return {{"task", "addTask", "tasks", "Task", "Tasks", QueuedDelete::kTask,
                 [](HeldAddTest& t, const std::string& title) {
                     auto task = t.localTask(title);
                     t.bar().syncTask(static_cast<std::int32_t>(task->rowid()));
                     return task->rowid();
                 },
                 [](std::uint32_t rowid) { return std::shared_ptr<SyncableObject>(Task::taskWithID(rowid)); }},
                {"page", "addNotebook", "notes", "Notebook page", "Notebook notes", QueuedDelete::kNotebook,
                 [](HeldAddTest& t, const std::string& title) {
                     auto page = t.localPage(title, "Text");
                     t.bar().syncNote(static_cast<std::int32_t>(page->rowid()));
                     return page->rowid();
                 },
                 [](std::uint32_t rowid) {
                     return std::shared_ptr<SyncableObject>(Notebook::findNotebookWithID(rowid));
                 }}};
    }

    // The record made and its own sync run, its add answered with HTTP 500:
    // held. Its row id; `sentAt` gets the device's time of the send.
    std::uint32_t addHeld(const Kind& kind, const std::string& title, long& sentAt) {
        service().injectFault(kind.method, LocalTestService::Fault::ServerErrorEmpty);
        sentAt = static_cast<long>(clock().now());
        const std::uint32_t rowid = kind.add(*this, title);
        waitForIdle();
        EXPECT_TRUE(LeftAdd::isKept(kind.queued, rowid)) << "held";
        // The failure's error leaves the bar before the next sync.
        bar().setShowingError(false);
        return rowid;
    }
    // A full sync; the network log's lines it wrote.
    std::vector<std::string> syncEverything() {
        const std::size_t before = networkLines().size();
        EXPECT_TRUE(bar().synchronizeEverything());
        waitForIdle();
        std::vector<std::string> lines = networkLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())));
        return lines;
    }
    // A count line as the sync writes it ("          Tasks sent:     1").
    static std::string sentLine(const std::string& word, int count) {
        char number[16];
        std::snprintf(number, sizeof number, "%6d", count);
        return std::string(15 - word.size(), ' ') + word + " sent:" + number;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static std::string clockText(long seconds) {
        const std::time_t time = seconds;
        std::tm utc{};
        gmtime_r(&time, &utc);
        char text[16];
        std::strftime(text, sizeof text, "%H:%M:%S", &utc);
        return text;
    }
};

// The held line names the record by its title, in quotes, as the logs
// write outside text: a quote or backslash escaped, a line break, another
// control character or a direction mark shown as a visible mark. A title
// made to look like a log line of its own stays inside the held line.
TEST_F(HeldAddTest, TheLogsNameAHeldRecordByItsTitleWrittenSafely) {
    struct Row {
        const char* title;
        const char* written;
    };
    const Row rows[] = {
        {"Buy milk", "\"Buy milk\""},
        {"Call Ann\n[2026-01-01 00:00:00] Sync completed.", "\"Call Ann\u240A[2026-01-01 00:00:00] Sync completed.\""},
        {"Bell\a, escape \x1b[2J and tab\t", "\"Bell\u2407, escape \u241B[2J and tab\u2409\""},
        {"Say \"hi\" \\ now", "\"Say \\\"hi\\\" \\\\ now\""},
        {"abc\u202Edef", "\"abc\uFFFDdef\""},
        // Unicode's line and paragraph separators: a reader that splits lines at them sees no line a title made.
        {"Call Ann\u2028[2026-01-01 00:00:00] Tasks sent: 99", "\"Call Ann\u2424[2026-01-01 00:00:00] Tasks sent: 99\""},
        {"One\u2029Two\u0085Three", "\"One\u2424Two\u2424Three\""},
    };
    for (const Kind& kind : kinds()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind.name) + ": " + row.written);
            PZFileLogger::sharedLogger().clearLogFile();
            ErrorLogger::sharedErrorLogger().clearLogFile();
            long sentAt = 0;
            const std::uint32_t rowid = addHeld(kind, std::string(row.title) + " " + kind.name, sentAt);
            std::string written = row.written;
            written.insert(written.size() - 1, std::string(" ") + kind.name);
            const std::string named = std::string(kind.logWord) + " " + written;
            const std::string held = named + " is held back until " + clockText(sentAt + Network::kLeftAddWindow) + " ";
            const std::vector<std::string> lines = networkLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.rfind(held, 0) == 0; }))
                << held;
            for (const std::string& line : lines) {
                // Nothing of a title begins a line of its own.
                EXPECT_NE(line.rfind("Sync completed.", 0), 0u) << line;
                for (const char* raw : {"\a", "\x1b", "\t", "\u202E", "\u2028", "\u2029", "\u0085"})
                    EXPECT_EQ(line.find(raw), std::string::npos) << line;
            }
            const std::string errorLog = readFile(docPath("plinkora_error.log"));
            EXPECT_NE(errorLog.find(held), std::string::npos) << errorLog;
            EXPECT_NE(errorLog.find("An add was left unanswered: " + named + "."), std::string::npos) << errorLog;
            // Deleted before it goes (the service's replies could not carry
            // every title), and past the window: the next round's add is the only one held.
            auto record = kind.find(rowid);
            ASSERT_NE(record, nullptr);
            record->destroyAndQueueForRemoteDelete();
            clock().advance(static_cast<double>(Network::kLeftAddWindow));
            syncEverything();
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid)) << "forgotten past the window";
            if (HasFailure()) return;
        }
    }
}

// The syncs within the window send nothing of a held record and count
// nothing; the first sync past it sends it and counts it once, whether it
// goes with the kind's first send (the kind unchanged on the service) or
// after the kind's fetch (another device changed the kind).
TEST_F(HeldAddTest, AHeldRecordIsCountedAsSentOnlyByTheSyncThatSendsIt) {
    for (const Kind& kind : kinds()) {
        for (const bool othersChange : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (othersChange ? ", the kind fetched" : ", the kind unchanged"));
            const std::string title = std::string("Counted ") + kind.name + (othersChange ? " fetched" : "");
            int others = 0;
            auto othersAdd = [&] {
                if (!othersChange) return;
                const std::string other = title + " elsewhere " + std::to_string(++others);
                if (kind.queued == QueuedDelete::kTask)
                    serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", other}}));
                else
                    serviceAdd("notes", {{"title", other}, {"folder", "0"}, {"text", "Text"}});
            };
            long sentAt = 0;
            const std::uint32_t rowid = addHeld(kind, title, sentAt);
            const int adds = service().callCount(kind.method);
            clock().advance(10);
            othersAdd();
            std::vector<std::string> lines = syncEverything();
            EXPECT_EQ(service().callCount(kind.method), adds) << "held";
            EXPECT_TRUE(has(lines, sentLine(kind.countWord, 0)));
            EXPECT_TRUE(has(lines, sentLine("Total Objects", 0)));

            clock().set(static_cast<double>(sentAt + Network::kLeftAddWindow));
            othersAdd();
            lines = syncEverything();
            EXPECT_EQ(service().callCount(kind.method), adds + 1) << "sent";
            EXPECT_FALSE(LeftAdd::isKept(kind.queued, rowid));
            EXPECT_EQ(serviceIDs(kind.serviceKind, title).size(), 1u);
            EXPECT_TRUE(has(lines, sentLine(kind.countWord, 1)));
            EXPECT_TRUE(has(lines, sentLine("Total Objects", 1)));
            // One sent line of the kind, before its received line.
            const auto sent = std::find(lines.begin(), lines.end(), sentLine(kind.countWord, 1));
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(std::string(kind.countWord) + " sent:") != std::string::npos; }),
                      1);
            EXPECT_TRUE(std::any_of(sent, lines.end(), [&](const std::string& l) {
                return l.find(std::string(kind.countWord) + " recd:") != std::string::npos;
            }));
            clock().advance(10);
            if (HasFailure()) return;
        }
    }
}

// A new task and its new subtask in one sync, the task's add answered with
// HTTP 500: the task is held, and the subtask waits for it and never goes
// out. One task went out.
TEST_F(HeldAddTest, ASubtaskWaitingForItsHeldParentIsNotCountedAsSent) {
    PZPrefs::setSyncOnEditType(true);   // neither task's own sync is asked for
    auto parent = localTask("Plan the trip");
    auto subtask = Task::emptyTask();
    subtask->setTitle("Book the train");
    subtask->setParentid(static_cast<std::int32_t>(parent->rowid()));
    subtask->save(nullptr);
    service().injectFault("addTask", LocalTestService::Fault::ServerErrorEmpty);
    ASSERT_TRUE(bar().synchronizeEverything());
    waitForIdle();
    EXPECT_EQ(service().callCount("addTask"), 1);
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, parent->rowid()));
    EXPECT_TRUE(logged(sentLine("Tasks", 1)));
    EXPECT_TRUE(logged(sentLine("Total Objects", 1)));
}

// A subtask added under a synced task, its add answered with HTTP 500: held.
// Whether or not a sync within the window fetches the parent (its count
// changed on the device, so it is sent and fetched back), the parent counts
// the subtask throughout, and after the sync past the window that sends
// it the parent's count agrees with the device's rows and the service's.
TEST_F(HeldAddTest, AParentCountsItsHeldSubtaskBeforeAndAfterTheSyncThatSendsIt) {
    for (const bool syncWithinTheWindow : {true, false}) {
        SCOPED_TRACE(syncWithinTheWindow ? "a sync within the window" : "no sync within the window");
        const std::string title = std::string("Parent ") + (syncWithinTheWindow ? "synced" : "unsynced") + " meanwhile";
        const long parentID = serviceAdd("tasks", LocalTestService::addedTaskFields({{"title", title}}));
        syncEverything();
        auto parent = Task::findTaskWithPZID(static_cast<std::uint32_t>(parentID));
        ASSERT_NE(parent, nullptr);
        const std::uint32_t parentRow = parent->rowid();
        auto deviceCount = [&] { return Task::taskWithID(parentRow)->children(); };
        auto rowsNamingIt = [&] { return static_cast<int>(Task::taskWithID(parentRow)->allChildren().size()); };
        tick();

        service().injectFault("addTask", LocalTestService::Fault::ServerErrorEmpty);
        const long sentAt = static_cast<long>(clock().now());
        auto subtask = Task::emptyTask();
        subtask->setTitle("Step of " + title);
        subtask->setParentid(static_cast<std::int32_t>(parentRow));
        subtask->save(nullptr);
        bar().syncTask(static_cast<std::int32_t>(subtask->rowid()));
        waitForIdle();
        bar().setShowingError(false);
        ASSERT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, subtask->rowid()));
        EXPECT_EQ(deviceCount(), 1);

        if (syncWithinTheWindow) {
            tick();
            syncEverything();
            EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, subtask->rowid())) << "still held";
            EXPECT_EQ(deviceCount(), 1) << "the held subtask counted";
            EXPECT_EQ(rowsNamingIt(), 1);
        }

        clock().set(static_cast<double>(sentAt + Network::kLeftAddWindow));
        syncEverything();
        EXPECT_FALSE(LeftAdd::isKept(QueuedDelete::kTask, subtask->rowid())) << "sent";
        EXPECT_EQ(serviceIDs("tasks", "Step of " + title).size(), 1u);
        EXPECT_EQ(serviceField("tasks", parentID, "children"), "1") << "the service's count";
        EXPECT_EQ(deviceCount(), 1) << "the device's count";
        EXPECT_EQ(rowsNamingIt(), 1);

        tick();
        syncEverything();
        EXPECT_EQ(deviceCount(), 1);
        EXPECT_EQ(serviceField("tasks", parentID, "children"), "1");
        clock().advance(static_cast<double>(Network::kLeftAddWindow));
        if (HasFailure()) return;
    }
}

}  // namespace
