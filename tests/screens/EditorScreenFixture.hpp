#pragma once
// Tests of the field editors: a seeded database, a phone's tasks stack with a
// plain root screen, and the editor under test pushed on it, driven by the
// driver's commands as a user would, the screen read as the terminal shows it.

#include <string>

#include "platform/Driver.hpp"
#include "platform/ScreenRenderer.hpp"
#include "store/PlinkoraDB.hpp"
#include "tests/screens/ListScreenFixture.hpp"

class EditorScreenFixture : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("INSERT INTO tasks (pk, title) VALUES (1, 'plain');"
                "INSERT INTO tasks (pk, title) VALUES (2, 'child');");
        showTasksStack();
    }
    void TearDown() override {
        dropTasksStack();
        ListScreenFixture::TearDown();
    }
    // Pushes an editor on the tasks stack, as the field editor does on a phone.
    void push(const std::shared_ptr<platform::ViewController>& editor) {
        tasksStack->pushViewController(editor, false);
        runUntilIdle();
    }
    static std::string screen() { return platform::ScreenRenderer::renderKeyWindow(); }
    static bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }
    // One column of one task as the database holds it.
    static std::string stored(const std::string& column, int pk = 1) {
        auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT " + column + " AS v FROM tasks WHERE pk = " + std::to_string(pk));
        return rows.empty() ? "<none>" : rows[0]["v"].stringValue();
    }
    static void run(const std::string& command) {
        auto result = platform::Driver::run(command);
        ASSERT_TRUE(result.ok) << command << ": " << result.message << "\n" << screen();
    }
};
