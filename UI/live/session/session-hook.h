/* Fills the live session hook (live-session-hook.h), through which the window kit, the
 * title bar and the common tools read the login flag, avatar URL, account id and
 * nickname and clear the login flag, from the session store.  Called once at start-up,
 * on the interface thread, before windows ask. */
#pragma once

void InstallLiveSessionHook();
