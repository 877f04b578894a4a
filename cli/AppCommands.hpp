#pragma once
// The terminal's commands for what only the outside world does to the
// application: leaving it and coming back, opening a link of its scheme,
// a push notification, delivering the local notifications that are due, a
// memory warning.

void addApplicationCommands();
