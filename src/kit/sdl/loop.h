// The kit's own hold on the game's clock.
#pragma once

// The next step is due at once, and the time before it is not owed: after
// set-up, a pause, or a message box the player had to close.
void RestartSteps();
