/* Settings of the room IM client and the vote companion's local server.  Read from the
 * environment on first use over the defaults; tests replace them before a client starts.
 *   TAVI_LIVE_IM_HOST   host[:port] of the IM WebSocket (the URL is "wss://" + host +
 *                       "/ws/im")
 *   TAVI_CA_BUNDLE      authorities the IM connection trusts (empty: Qt's default
 *                       configuration, which the program fills from its bundle)
 * All functions may be called from any thread; a client reads them when it is built and
 * when it opens its socket. */
#pragma once

#include <string>

struct ImSettings {
	std::string host = "im.tavi.test";
	std::string ca_bundle;
	int ping_ms = 30000;     /* the ping interval while connected */
	int reconnect_ms = 3000; /* the reopen interval after a disconnection */
	int plug_port = 11111;   /* the vote companion's local server */
	int plug_auth_ms = 5000; /* how long a companion socket may stay unauthenticated */
};

ImSettings GetImSettings();
void SetImSettings(const ImSettings &settings);
