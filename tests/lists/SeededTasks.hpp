/*
 * Builds one data set in two forms: make() computes the tasks in memory, and insertSQL() writes
 * the same rows as INSERT statements. A test installs the SQL, keeps the SeedData and works out
 * expected counts by looping over its tasks, so the two forms must stay in step. Fields cycle with
 * small moduli of the task index, which gives repeatable mixes without random numbers. The folder,
 * context, goal and location numbers set in make() are pks of the fixed group rows, with 0 for
 * none.
 */
#pragma once
// A seeded task database for the list tests and the benchmark: folders,
// contexts, goals, a location, and tasks spread over them with tags, due and
// start dates around today, priorities, stars, statuses, completions,
// other users' tasks and subtasks. Generated from the task number alone, so a
// test can work out what each list must hold.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 0 stands for no group, no date, not completed and not assigned to another user, so a default
// task is open and belongs to no group.
struct SeedTask {
    std::int64_t pk = 0;
    std::string title;
    std::int64_t folder = 0, context = 0, goal = 0, location = 0;
    std::int64_t priority = 0, status = 0, starred = 0, duration = 0;
    std::int64_t duedate = 0, startdate = 0, completed = 0;
    std::int64_t dateAdded = 0, modified = 0;
    std::int64_t parentid = 0, children = 0, assignedUserID = 0;
    std::string tag;
};

// ord is the hand-made position; insertSQL() writes it for folders alone.
struct SeedGroup {
    std::int64_t pk;
    std::string name;
    std::int64_t ord;
};

struct SeedData {
    // By name, ignoring case, the order is alpha, home, Work, Zebra; by ord it is home, alpha,
    // Work, Zebra. The difference lets a test tell the two sorts apart.
    std::vector<SeedGroup> folders{{1, "Work", 3}, {2, "home", 1}, {3, "Zebra", 4}, {4, "alpha", 2}};
    std::vector<SeedGroup> contexts{{1, "Office", 0}, {2, "Phone", 0}};
    std::vector<SeedGroup> goals{{1, "Health", 0}};
    std::vector<SeedGroup> locations{{1, "Shop", 0}};
    std::vector<SeedTask> tasks;

    // `midnight` in wall-clock seconds, `now` in true seconds.
    static SeedData make(int count, std::int64_t midnight, std::int64_t now) {
        SeedData data;
        const std::int64_t day = 86400;
        // The entry 0 means no due date, not midnight today. day / 2 is noon today, and the last
        // entry is the first second of tomorrow, right on the edge between two days.
        const std::int64_t dueOffsets[] = {0,       -3 * day, day / 2,      day + day / 2, 4 * day,
                                           20 * day, 60 * day, -40 * day,   day};
        const char* tags[] = {"", "home", "work,home", "Bob's"};
        for (int i = 0; i < count; ++i) {
            SeedTask t;
            // The pk starts at 1 while the title holds the index, so pk 1 is "task 00000".
            t.pk = i + 1;
            char title[32];
            std::snprintf(title, sizeof title, i % 3 == 0 ? "task %05d" : "Task %05d", i);
            t.title = title;
            t.folder = i % 5;
            t.context = i % 3;
            t.goal = i % 4 == 1 ? 1 : 0;
            t.location = i % 6 == 2 ? 1 : 0;
            // Runs from -1 to 3 with the same modulus as folder, so the two move together: a task
            // in folder 0 has priority -1, one in folder 4 has priority 3.
            t.priority = i % 5 - 1;
            t.status = i % 11;
            t.starred = i % 6 == 0 ? 1 : 0;
            t.duration = (i % 4) * 3000;
            t.duedate = dueOffsets[i % 9] ? midnight + dueOffsets[i % 9] : 0;
            t.startdate = i % 7 == 0 ? midnight - day : 0;
            t.completed = i % 10 == 9 ? now - 2 * day : 0;
            t.dateAdded = midnight - (i % 8) * 5 * day + 3600;
            t.modified = midnight - (i % 3) * day + 7200;
            // i % 50 == 49 implies i % 10 == 9, so the tasks of user 7 are completed ones too;
            // among 120 tasks they are i = 49 and 99.
            t.assignedUserID = i % 50 == 49 ? 7 : 0;
            t.tag = tags[i % 4];
            // The last tenth are subtasks of task 2.
            if (i >= count - count / 10 && count > 20) {
                // With 120 tasks these are i = 108 to 119, which gives task 2 twelve children.
                // count > 20 also ensures that tasks[1] is already stored when its counter goes
                // up.
                t.parentid = 2;
                data.tasks[1].children += 1;
            }
            data.tasks.push_back(t);
        }
        return data;
    }

    // Doubles each single quote, so the tag Bob's is written as 'Bob''s'.
    static std::string quote(const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    }

    std::string insertSQL() const {
        std::string sql;
        auto groups = [&](const char* table, const std::vector<SeedGroup>& rows, bool ord) {
            for (const auto& g : rows) {
                sql.append("INSERT INTO ").append(table).append(ord ? " (pk,name,ord) VALUES (" : " (pk,name) VALUES (");
                sql.append(std::to_string(g.pk)).append(",").append(quote(g.name));
                if (ord) sql.append(",").append(std::to_string(g.ord));
                sql.append(");");
            }
        };
        groups("folders", folders, true);
        groups("contexts", contexts, false);
        groups("goals", goals, false);
        groups("locations", locations, false);
        // The values must follow the column list. The note is put in quotes by hand, which relies
        // on the titles from make() having no quote in them.
        for (const auto& t : tasks) {
            sql += "INSERT INTO tasks (pk,title,folder,context,goal,location,priority,status,starred,duration,duedate,"
                   "startdate,completed,date_added,modified,parentid,children,assignedUserID,tag,note) VALUES (" +
                   std::to_string(t.pk) + "," + quote(t.title) + "," + std::to_string(t.folder) + "," +
                   std::to_string(t.context) + "," + std::to_string(t.goal) + "," + std::to_string(t.location) + "," +
                   std::to_string(t.priority) + "," + std::to_string(t.status) + "," + std::to_string(t.starred) +
                   "," + std::to_string(t.duration) + "," + std::to_string(t.duedate) + "," +
                   std::to_string(t.startdate) + "," + std::to_string(t.completed) + "," +
                   std::to_string(t.dateAdded) + "," + std::to_string(t.modified) + "," +
                   std::to_string(t.parentid) + "," + std::to_string(t.children) + "," +
                   std::to_string(t.assignedUserID) + "," + quote(t.tag) + ",'note of " + t.title + "');";
        }
        return sql;
    }
};
