#pragma once
// The terminal application's start-up, before its first screen: the
// settings are registered and read, and the database is opened, so that a
// damaged settings or database file is dealt with at launch (each case
// reported on the console).

// False when the application cannot run (no database could be opened); the
// reason is on the console by then.
bool launchApplication();
