#pragma once
// Tests of the note area and the note editor: a database with one task and
// one notebook page, a phone window whose root screen hosts the note area
// and presents the editor, and helpers for the backup files.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/Window.hpp"
#include "screens/editing/Note.hpp"
#include "screens/editing/PZNoteBackup.hpp"
#include "screens/editing/PZNoteViewController.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "tests/store/TaskFixture.hpp"

class NoteFixture : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        installTemplate(
            "INSERT INTO tasks (pk, title, note) VALUES (1, 'milk', 'Buy milk');"
            "INSERT INTO notebook (pk, name, note) VALUES (1, 'page', 'Page text');");
        platform::Device::setKind(platform::DeviceKind::Phone);
        platform::Device::setSystemVersion("6.1");
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        host = std::make_shared<platform::ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        platform::Application::registerWindow(window);
        PZNoteBackup::sharedObject().destroyBackupFile();
    }
    void TearDown() override {
        platform::AlertView::reset();
        PZNoteBackup::sharedObject().destroyBackupFile();
        host.reset();
        window.reset();
        TaskFixture::TearDown();
    }

    static std::string backupPath(const std::string& name) { return platform::Paths::documents() + "/" + name; }
    static void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(backupPath(name), std::ios::binary) << text;
    }
    // The file's text, or "<none>" when it is not there.
    static std::string readFile(const std::string& name) {
        if (!std::filesystem::exists(backupPath(name))) return "<none>";
        std::ifstream in(backupPath(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The editor of the task (or page), presented from the host and shown.
    std::shared_ptr<Note> openEditor(std::shared_ptr<Task> task, std::shared_ptr<Notebook> page = nullptr) {
        auto editor = task ? Note::noteWithTask(std::move(task)) : Note::noteWithNotebook(std::move(page));
        host->presentModalViewController(editor, false);
        platform::RunLoop::main().runUntilIdle();
        return editor;
    }
    // Types at the end of the editor's text, as the user does.
    static void typeAtEnd(Note& editor, const std::string& text) {
        auto& view = *editor.noteTextView();
        view.setSelectedRange(platform::Range{static_cast<long>(view.text().size()), 0});
        view.typeText(text);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> host;
};
