/* The live-service stand-in shared by the chat tests: started once for the program, the
 * live client pointed at it and at a configuration root of the program's own. */
#pragma once

#include "live-endpoints.h"
#include "live-service-runner.h"

#include "util/tls-ca.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace chattest
{

inline LiveServiceRunner &service()
{
	static std::unique_ptr<LiveServiceRunner> runner;
	static QTemporaryDir root;
	if (!runner) {
		setenv("TAVI_CONFIG_ROOT", root.path().toUtf8().constData(), 1);
		runner = std::make_unique<LiveServiceRunner>();
		if (!runner->start())
			ADD_FAILURE() << "the live-service stand-in did not start";
		runner->export_environment();
		SetLiveEndpoints(LiveEndpointsFromEnvironment());
		zub_tls_set_ca_bundle(runner->ca_path().c_str());
	}
	return *runner;
}

} // namespace chattest
