#pragma once
// A task's fields as a fetch of it reads them back from the service: what an
// add sends (texts trimmed as the reply parser trims them, times as the
// service is sent them), then the note. The purge of completed tasks keeps
// this text of each task it deletes (store/PurgedTask), and the task fetch
// compares a record of a purged task with it (sync/NetworkTasks.cpp): equal,
// the task has not changed on the service since, and stays purged.

#include <string>

class Task;

// Of a task on the device: its groups and parent by their server ids.
std::string taskFieldsAsRead(Task& task);
