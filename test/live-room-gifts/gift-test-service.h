/* The live-service stand-in shared by the gift tests: started once for the program,
 * the live client pointed at it, and helpers that run a call on a thread other than the
 * interface thread and read the gift list requests of the journal. */
#pragma once

#include "live-endpoints.h"
#include "live-service-runner.h"

#include "util/tls-ca.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gifttest
{

inline LiveServiceRunner &service()
{
	static std::unique_ptr<LiveServiceRunner> runner;
	if (!runner) {
		runner = std::make_unique<LiveServiceRunner>();
		if (!runner->start())
			ADD_FAILURE() << "the live-service stand-in did not start";
		runner->export_environment();
		SetLiveEndpoints(LiveEndpointsFromEnvironment());
		zub_tls_set_ca_bundle(runner->ca_path().c_str());
	}
	return *runner;
}

/* The targets ("/zub/pay/lists?…") of the gift list requests so far. */
inline std::vector<std::string> gift_list_requests()
{
	std::vector<std::string> targets;
	for (const StandInRequest &r : service().journal())
		if (r.target.rfind("/zub/pay/lists", 0) == 0)
			targets.push_back(r.target);
	return targets;
}

/* Runs fn on a thread of its own (not the interface thread) and waits for it. */
template <typename F> void on_worker(F fn)
{
	std::thread worker(fn);
	worker.join();
}

} // namespace gifttest
