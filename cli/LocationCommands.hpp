#pragma once
// The terminal's commands for the device's position: a position fix from the
// location services, and the answer to the waiting reverse-geocode look-up.

void addLocationCommands();
