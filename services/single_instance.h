// One installer or uninstaller at a time for a user: both programs claim
// the same named mutex in the global namespace, named after the user's
// SID, so that two sessions of one user are kept apart and two users do
// not block each other. The holder
// also publishes its process id, so that a second interactive start can
// bring the running program's window to the front.
#pragma once

namespace velmora {

// True when this process now holds the claim, which lasts until it ends
// (a holder that ended without releasing it counts as gone). False when
// another installer or uninstaller of this user runs.
bool ClaimSingleInstance();

// Brings the visible window of the process that holds the claim to the
// front (its message box when it shows one), restored when minimised.
// False when there is none to show.
bool BringRunningInstanceToFront();

}  // namespace velmora
