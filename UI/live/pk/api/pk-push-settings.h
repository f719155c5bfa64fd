/* The push settings of a battle push: the records the push controller fills through
 * PKApi::PKQueryPub ("/zub/o/querypub") and hands to PKApi::SetQuality
 * ("/zub/media/setQuality"), with the widget-free pieces of those two requests (form
 * bodies and the reply reader).  The requests themselves are PKApi members (pk-api.h).
 * Any thread. */
#pragma once

#include <cJSON.h>

#include <cstdint>
#include <string>

/* One encode setting of a battle layout. */
struct PK_EncodeConfig {
	int32_t width = 0;
	int32_t height = 0;
	int32_t vbit_rate = 0; /* as the service sends it */
	int32_t frame_rate = 0;
	int32_t encode_type = 0;
};

/* How a battle push is made.  Fields whose key the reply lacks keep what the caller set. */
struct PK_QueryPub {
	std::string rtmp_pub_link;
	int32_t frame_rate = 0;
	int32_t abit_rate = 0;
	int32_t normal_vbit_rate = 0;
	int32_t low_vbit_rate = 0;
	int32_t vbit_rate = 0;
	int32_t link_vbit_rate = 0;
	int32_t sample_rate = 0;
	std::string provider;
	int32_t codec_type = 0;
	int32_t bit_rate_adaptive = 0;
	int32_t adaptive_cach_min = 0;
	int32_t adaptive_cach_max = 0;
	int32_t face_beauty = 0;
	std::string conference_server;
	std::string conference_taviid;
	std::string conference_roomid;
	bool arena_single_push = false;
	int32_t h265 = 0;
	std::string mediaShowid;
	int32_t is_sdk_push = 0;
	int32_t pk_version = 0;
	std::string conf_roomid;
	std::string conf_roomid_peer;
	std::string conf_encryid;
	std::string conf_encryid_peer;
	bool is_new_querypub = false;
	bool mixOnClient = false;
	int32_t mixOnClientRepush = 0;
	int32_t is_reset_url = 0;
	std::string dynamic_key_appid;
	std::string dynamic_key;
	bool mutePkOpponentEnable = false;
	int32_t conference_permissions = 0;
	struct {
		std::string roomid;
		std::string master_taviid;
		std::string slave_taviid;
		std::string current_taviid;
		int32_t push_type = 0;
	} agora;
	bool push_effective_area = false;
	int32_t log_event_enable = 0;
	int32_t log_sec = 0;
	int32_t logcol_intsec = 0;
	int32_t logup_intsec = 0;
	int32_t buffer_intsec = 0;
	int32_t front_c_r = 0;
	int32_t back_c_r = 0;
	std::string show_id;
	struct {
		int32_t mix_normal_vbit_rate = 0;
		int32_t mix_low_vbit_rate = 0;
	} friend_enhance;
	int32_t resolution_level = 0;
	PK_EncodeConfig mul_com;
	PK_EncodeConfig mul_arena;
	PK_EncodeConfig single_arena;
	int32_t isStreamReplace = 0;
	int32_t star_capture_quality = 0;
	PK_EncodeConfig star_encode_config;
	int32_t star_quality_level = 0;
	PK_EncodeConfig star_mix_config;
	PK_EncodeConfig cdn_arena;
};

/* The quality a push actually uses; vbit_rate in bits per second. */
struct PK_QualityConfig {
	int32_t clarity_level = 0;
	int32_t width = 0;
	int32_t height = 0;
	int32_t frame_rate = 0;
	int32_t vbit_rate = 0;
};

namespace PK
{

/* Fills query from the reply's "data"; false (query untouched) when "data" or its "pub"
 * is missing. */
bool ReadQueryPub(const cJSON *data, PK_QueryPub &query);

/* The form body of the push-settings query for a room (values percent-encoded; the
 * spaces after businessType belong to the format). */
std::string QueryPubBody(const std::string &room_id, int link_mode, int push_err);

/* The form body of the quality report: the room and cJSON's indented print of the five
 * numbers, both percent-encoded. */
std::string SetQualityBody(const std::string &room_id, const PK_QualityConfig &quality);

} // namespace PK
