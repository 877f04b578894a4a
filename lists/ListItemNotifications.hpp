#pragma once
// The notifications that ask a tablet container to show a list, and the one
// that asks the shown list to refresh itself. A list descriptor is no
// property-list value, so it rides as the notification's object (not as a
// user-info entry): it is valid while the post runs, which is synchronous,
// on the main thread. An observer copies what it keeps.

#include "lists/PZItemDescriptor.hpp"
#include "platform/NotificationCenter.hpp"

// Show the task list the descriptor names (tasks container).
inline constexpr const char* DisplayTaskList = "DisplayTaskList";
// Show the notebook page list the descriptor names (notebook container).
inline constexpr const char* DisplayNotebookPageList = "DisplayNotebookPageList";
// The list already shown is asked again: it refreshes itself (no object).
inline constexpr const char* NotificaitonObjectListRefresh = "NotificaitonObjectListRefresh";

class ListItemNotifications {
public:
    ListItemNotifications() = delete;
    // Posts `name` with the descriptor (main thread).
    static void post(const char* name, const PZItemDescriptor& listItem) {
        platform::NotificationCenter::defaultCenter().post(platform::Notification{name, &listItem, {}});
    }
    // The descriptor of such a notification; null when it carries none.
    static const PZItemDescriptor* listItem(const platform::Notification& notification) {
        return static_cast<const PZItemDescriptor*>(notification.object);
    }
};
