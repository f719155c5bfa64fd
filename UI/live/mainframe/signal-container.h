/* SignalContainer: a core object held by reference together with the signal connections
 * made on it, kept as one value (a scene list entry's data) so that the connections end
 * with the entry.  A Qt meta type for scenes under the name "SignalContainer<ZUBScene>".
 * Copies share the connections. */
#pragma once

#include "zub-wrappers.h"

#include <memory>
#include <vector>

template <typename Ref> struct SignalContainer {
	Ref ref;
	std::vector<std::shared_ptr<ZUBSignal>> handlers;
};

Q_DECLARE_METATYPE(SignalContainer<ZUBScene>)
