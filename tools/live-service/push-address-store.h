/* The stand-in's push address area: unscripted queries of "/zub/live/querypub" answer a
 * push address on the local RTMP ingest, under a fresh stream name each time (an ingest
 * refuses a second publisher on one name), with the push settings a live start reads:
 *   "publisher" {"pushUrl": "rtmp://127.0.0.1:<ingest port>/live/<name>?txPRI=0",
 *   "pushType", "provider"}, "active_intsec", "logup_intsec", "radioHQEnable",
 *   "mediaConfig", "dynamic_key", "dynamic_key_appid", "star_encode_config",
 *   "star_mix_config".
 * A GET on any listener is answered, and on the fallback listener also a POST with an
 * empty body (the client's repeat on a fallback host).  Replies that leave keys out or
 * carry "ec" != 0 are scripted as usual: scripts answer first.
 *
 * Control: POST /push-address with {"ingestPort": N} sets the ingest port (default 1935);
 * POST /reset restores the default.  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <mutex>
#include <string>

namespace live_service
{

constexpr const char *querypub_path = "/zub/live/querypub";

class PushAddressStore
{
      public:
	/* Reads the setting from its JSON text; false when it holds no valid port. */
	bool configure(const std::string &json);
	void reset();

	/* The reply to a request of the push address path; false for other requests. */
	bool answer(Listener listener, const std::string &method, const std::string &path,
		    bool body_empty, Reply &out);

      private:
	std::mutex mutex_;
	long long ingest_port_ = 1935;
	unsigned long long served_ = 0;
};

} // namespace live_service
