#pragma once
// Dictionary keys used by both the record store's notifications and the
// service client's record dictionaries: declared once here, so that code
// reading both may include both headers.

// A record's id: the deleted group's row id in NotificationDeletedGroupItem;
// the service id text in a record dictionary of a service reply.
inline constexpr const char* kID = "kID";
