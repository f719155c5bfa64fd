/* RoomPermissionFlags: the seven permissions of the room preparation answer that decide
 * which live modes the start-live dialog offers.  All false until the first answer.  Each
 * flag is an atomic boolean of its own; any thread. */
#pragma once

#include <atomic>

struct RoomPermissionFlags {
	std::atomic<bool> linkEnable{false};
	std::atomic<bool> radioEnable{false};
	std::atomic<bool> linkMode21Enable{false};
	std::atomic<bool> linkMode6Enable{false};
	std::atomic<bool> linkMode20Enable{false};
	std::atomic<bool> linkMode11Enable{false}; /* link modes 11 and 16 */
	std::atomic<bool> linkMode33Enable{false};

	/* The one record, made on first use (once, whichever thread comes first) and never
	 * freed. */
	static RoomPermissionFlags *Instance();
};
