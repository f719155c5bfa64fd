/* The web engine's settings before the application object. */
#include "web-engine-setup.h"

#include <QCoreApplication>

#include <stdlib.h>
#include <unistd.h>

std::string WebEngineResolverRules(const std::vector<std::string> &resolve)
{
	std::string rules;
	for (const std::string &entry : resolve) {
		if (entry.find_first_of(" \t,\"'") != std::string::npos)
			continue;
		const size_t first = entry.find(':');
		const size_t second =
		    first == std::string::npos ? first : entry.find(':', first + 1);
		if (first == 0 || second == std::string::npos || second == first + 1 ||
		    second + 1 >= entry.size())
			continue;
		const std::string hostPort = entry.substr(0, second);
		const std::string address = entry.substr(second + 1);
		rules +=
		    (rules.empty() ? "" : ",") + std::string("MAP ") + hostPort + " " + address;
	}
	return rules;
}

void PrepareWebEngine(const std::vector<std::string> &resolve)
{
	QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
	if (geteuid() == 0)
		setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
	/* The engine resolves names itself and ignores the requests' resolve table; its
	 * switches are read once, from this variable, when the first page is made. */
	const std::string rules = WebEngineResolverRules(resolve);
	if (!rules.empty()) {
		const char *flags = getenv("QTWEBENGINE_CHROMIUM_FLAGS");
		std::string all = flags && *flags ? std::string(flags) + " " : std::string();
		all += "--host-resolver-rules=\"" + rules + "\"";
		setenv("QTWEBENGINE_CHROMIUM_FLAGS", all.c_str(), 1);
	}
}
