#pragma once
// What the schema upgrade asks of the rest of the application.

// Forgets the service stamp of the last goal edit received (upgrade from 21).
void resetLastGoalEditStamp();
