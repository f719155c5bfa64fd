/* Linked into the test programs that take a fixed port or name (tavi_test OWN_NETWORK): the
 * program moves into a network namespace of its own before anything else runs, while it
 * still has one thread.  Where the system refuses, the program says so and runs on the
 * machine's own loopback. */
#include "own-network.h"

#include <cstdio>

namespace
{

struct OwnNetwork {
	OwnNetwork()
	{
		std::string error;
		if (!EnterOwnNetwork(error))
			fprintf(stderr,
				"no network of the test's own (%s): the test shares the machine's "
				"loopback\n",
				error.c_str());
	}
} own_network;

} // namespace
