#pragma once
// Tests of the list screens: the list layer's environment over a fresh
// database seeded by the test, the services the lists touch forgotten before
// and after, lists sorted by folder on one line a row.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "app/PZPlinkoraSingleton.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NavigationController.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/store/StoreFixture.hpp"

class ListScreenFixture : public ListsTestOn<StoreFixture> {
protected:
    // The bundle's database with `seedSQL` added.
    void prepare(const std::string& seedSQL) {
        installTemplate(seedSQL);
        forgetServices();
        PZPrefs::setSortFieldFirst(PZSortFolder);
        PZPrefs::setMultiline(false);
    }
    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        forgetServices();
        ListsTestOn<StoreFixture>::TearDown();
    }
    static void forgetServices() {
        Tag::resetIndex();
        SyncBarController::sharedController().reset();
        platform::LocalNotifications::shared().reset();
        PZPlinkoraSingleton::sharedPZPlinkora().setLastTaskIDShown(0);
        PZPlinkoraSingleton::sharedPZPlinkora().setLastTaskControllerPushed(nullptr);
    }
    // A phone window showing the coordinator's tasks stack, a plain root screen at its bottom.
    void showTasksStack() {
        stackRoot = std::make_shared<platform::ViewController>();
        tasksStack = std::make_shared<platform::NavigationController>(stackRoot);
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(tasksStack);
        tasksWindow = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        tasksWindow->setRootViewController(tasksStack);
        tasksWindow->makeKeyAndVisible();
        platform::Application::registerWindow(tasksWindow);
    }
    void dropTasksStack() {
        if (tasksStack->modalViewController()) tasksStack->dismissModalViewControllerAnimated(false);
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(nullptr);
        tasksStack.reset();
        stackRoot.reset();
        tasksWindow.reset();
    }
    std::shared_ptr<platform::ViewController> stackRoot;
    std::shared_ptr<platform::NavigationController> tasksStack;
    std::shared_ptr<platform::Window> tasksWindow;

    // Runs one statement on the open database; the last inserted row id.
    static std::uint32_t insert(const std::string& sql) {
        auto& db = PlinkoraDB::sharedDB();
        db.executeSQL(sql);
        return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db.sqliteDB()));
    }
};

// The folder field shown (first in the field order) or hidden.
inline void showFolders(bool shown) {
    PZPrefs::setFieldDisplayOrder(shown ? std::vector<long>{1, 9, -1} : std::vector<long>{9, -1});
}
