/* The stand-in's co-host area: unscripted requests of the co-host paths answer with the
 * service's success envelope, so a link session runs against the stand-in without a
 * script per call:
 *   "/zub/link/confirm", "/zub/link/setConfig", "/m/zubpage/connSuccess",
 *   "/m/zubpage/close", "/m/zubpage/orderSlaveOut", "/m/zubpage/setting",
 *   "/zub/fulltime/onlineRoom", "linkConnSuccess", "closeRoom", "offlineRoom",
 *   "linkCloseSuccess"                                   {"ec":0,"em":"","data":{}}
 *   "/zub/fulltime/createRoom"      data.pub.rtmp_pub_link "rtmp://127.0.0.1:1935/live/fulltime-<n>"
 *   "/m/zubpage/waitList"           data {"linked_list":[],"wait_list":[]}
 *   "/zub/live/createDynamicKey"    data.dynamic_key "stand-in-key-<n>"
 *   "/ext/report/zubLinkMode", "linkCallBack", "getXorTaviid"   signed reports: the query's
 *       sign must be the MD5 of "<name>_<ip>_<key>_<time>" (the stand-in's copy of the
 *       client's key, or TAVI_LINK_REPORT_KEY) with time within 300 s of the stand-in's
 *       clock, else {"ec":40301,"em":"sign mismatch"}; "getXorTaviid" answers
 *       data {"toId": fromId XOR 0x5a5a5a5a in decimal, "nickName": "peer-<fromId>"}.
 * A GET on any listener is answered, and on the fallback listener also a POST with an
 * empty body (the client's repeat on a fallback host).  Scripts answer first (a refusal
 * such as "ec" 60102 of "orderSlaveOut" is scripted).  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <atomic>
#include <string>

namespace live_service
{

class CoHostArea
{
      public:
	CoHostArea();
	/* The reply to a co-host request; false for other requests. */
	bool answer(Listener listener, const std::string &method, const std::string &path,
		    const std::string &query, bool body_empty, Reply &out);

      private:
	std::string key_;
	std::atomic<unsigned long long> served_{0};
};

} // namespace live_service
