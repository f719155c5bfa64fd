/* QueryPubInfo: what the push address query answers, filled in place by
 * CUserVoiceCall::parseQuerypub.  Fields the reply leaves out keep their values, so the
 * caller starts from a fresh record. */
#pragma once

#include "encode-params.h"
#include "media-config.h"

#include <cstdint>
#include <map>
#include <string>

struct QueryPubInfo {
	std::string pushServer; /* the push URL up to its last '/' */
	std::string pushKey;    /* after it, with the process's push number in "txPRI=" */
	int32_t pushType = 0;
	int32_t provider = 0;
	int32_t active_intsec = 0; /* live heartbeat interval, seconds */
	int32_t logup_intsec = 0;  /* media-log upload interval, seconds */
	int32_t radioHQEnable = 0;
	std::map<int32_t, MediaConfig> mediaConfig; /* position in the reply -> record */
	std::string dynamic_key;                     /* the RTC channel key */
	std::string dynamic_key_appid;               /* the RTC application id */
	EncodeConfig star_encode_config;
	EncodeConfig star_mix_config;
};
