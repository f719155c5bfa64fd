/* What a program that shows live-service web pages (the private messages, web message
 * boxes) sets before its application object: the shared OpenGL contexts the web engine
 * asks for; when it runs as root, the renderer without Chromium's sandbox, which refuses
 * to start as root and would end the whole program at the first page; and the service's
 * host mapping, so that its pages reach the same addresses as the program's requests.
 * Call once, first thing in main. */
#pragma once

#include <string>
#include <vector>

/* resolve: the endpoints' "host:port:address" entries (TAVI_LIVE_RESOLVE), given to the
 * web engine as host resolver rules. */
void PrepareWebEngine(const std::vector<std::string> &resolve = {});

/* The engine's rules for those entries: "MAP host:port address" each (the port is kept),
 * joined with ","; an entry without its three fields, or with a blank or a comma in
 * one, is left out.  Empty without entries. */
std::string WebEngineResolverRules(const std::vector<std::string> &resolve);
