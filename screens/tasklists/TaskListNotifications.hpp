#pragma once
// The notifications of the task list screens (user-info keys beside them).

// Process the list's queued edits in 1.0 s (requests within the second restart the wait).
inline constexpr const char* NotificationObjectListUpdateDelayed = "NotificationObjectListUpdateDelayed";
// Around a completion from a list row.
inline constexpr const char* NotificationObjectListBeginUpdates = "NotificationObjectListBeginUpdates";
inline constexpr const char* NotificationObjectListEndUpdates = "NotificationObjectListEndUpdates";
// The add-task screen is about to show: the list keeps its place and search.
inline constexpr const char* NotificationAddTaskWillAppear = "NotificationAddTaskWillAppear";
// The list's sort fields changed.
inline constexpr const char* NotificationTaskSortCriteriaChanged = "NotificationTaskSortCriteriaChanged";
// Select a task's row in the shown list: the task is the notification's object
// (Task::taskFromNotification); "ShouldDisplay" (boolean).
inline constexpr const char* NotificationSelectTaskInList = "NotificationSelectTaskInList";
inline constexpr const char* ShouldDisplay = "ShouldDisplay";
// A completion made a repeat (tablet): the completed copy is the object, when there is one.
inline constexpr const char* NotificationTaskRepeated = "NotificationTaskRepeated";
// The group settings changed (folders, contexts, goals, locations shown or ordered).
inline constexpr const char* NotificationFolderSettingsChanged = "NotificationFolderSettingsChanged";
inline constexpr const char* NotificationContextSettingsChanged = "NotificationContextSettingsChanged";
inline constexpr const char* NotificationGoalSettingsChanged = "NotificationGoalSettingsChanged";
inline constexpr const char* NotificationLocationSettingsChanged = "NotificationLocationSettingsChanged";
