#pragma once
// Notification names of the application shell that the layers below the
// coordinator observe or post. The coordinator posts them; declaring them here
// lets the record store and the services listen without knowing it.

// Posted on the main thread when a synchronisation has finished (object: the
// coordinator; after a single-item sync queued when idle, with its user info).
inline constexpr const char* NotificationSyncDone = "NotificationSyncDone";
