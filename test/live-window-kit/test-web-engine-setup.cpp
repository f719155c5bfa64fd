/* The service's host mapping as the web engine's resolver rules. */
#include "web-engine-setup.h"

#include <gtest/gtest.h>

TEST(WebEngineSetup, ResolveEntriesBecomeResolverRules)
{
	struct Case {
		std::vector<std::string> resolve;
		std::string rules;
	} cases[] = {
	    {{}, ""},
	    {{"api.tavi.test:8443:127.0.0.1"}, "MAP api.tavi.test:8443 127.0.0.1"},
	    {{"api.tavi.test:8443:127.0.0.1", "img.tavi.test:8443:127.0.0.2"},
	     "MAP api.tavi.test:8443 127.0.0.1,MAP img.tavi.test:8443 127.0.0.2"},
	    /* Entries the engine could misread are left out, the others kept. */
	    {{"no-port", "host:443", ":443:127.0.0.1", "host::127.0.0.1", "host:443:",
	      "a b:443:127.0.0.1", "x.test:443:127.0.0.1,EXCLUDE y", "ok.test:1:10.0.0.1"},
	     "MAP ok.test:1 10.0.0.1"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(WebEngineResolverRules(c.resolve), c.rules)
		    << (c.resolve.empty() ? "" : c.resolve[0]);
}
