/* The battle push settings: the query's body and reply, the quality report, and the two
 * synchronous PKApi requests. */
#include "pk-push-settings.h"

#include "chat-room-manager.h"
#include "pk-api.h"
#include "pk-json-read.h"
#include "pk-request.h"

#include <memory>

namespace PK
{

using namespace Json;

namespace
{

// Builds the form bodies for the push-settings query and the quality report, posts them, and
// copies the query's reply into a PK_QueryPub. PKQueryPub sends QueryPubBody for the current room,
// checks the reply's return code and passes its "data" object to ReadQueryPub, which uses ReadPub
// and ReadEncodeConfig for the nested objects. SetQuality goes one way only: it posts
// SetQualityBody and hands nothing back. Both requests take the room from chatRoomManager at the
// time of the call, and nothing is stored here between calls.
void ReadEncodeConfig(const cJSON *data, const char *key, PK_EncodeConfig &config)
{
	const cJSON *o = Member(data, key);
	if (!o)
		return;
	ReadInt(o, "width", config.width);
	ReadInt(o, "height", config.height);
	ReadInt(o, "vbit_rate", config.vbit_rate);
	ReadInt(o, "frame_rate", config.frame_rate);
	ReadInt(o, "encode_type", config.encode_type);
}

// Copies the "pub" object key by key, each key spelled like its field. A new setting needs a
// member in PK_QueryPub with a default and a line here, because the default is what remains when
// the key is absent.
void ReadPub(const cJSON *pub, PK_QueryPub &q)
{
	ReadText(pub, "rtmp_pub_link", q.rtmp_pub_link);
	ReadInt(pub, "frame_rate", q.frame_rate);
	ReadInt(pub, "abit_rate", q.abit_rate);
	ReadInt(pub, "normal_vbit_rate", q.normal_vbit_rate);
	ReadInt(pub, "low_vbit_rate", q.low_vbit_rate);
	ReadInt(pub, "vbit_rate", q.vbit_rate);
	ReadInt(pub, "link_vbit_rate", q.link_vbit_rate);
	ReadInt(pub, "sample_rate", q.sample_rate);
	ReadText(pub, "provider", q.provider);
	ReadInt(pub, "codec_type", q.codec_type);
	ReadInt(pub, "bit_rate_adaptive", q.bit_rate_adaptive);
	ReadInt(pub, "adaptive_cach_min", q.adaptive_cach_min);
	ReadInt(pub, "adaptive_cach_max", q.adaptive_cach_max);
	ReadInt(pub, "face_beauty", q.face_beauty);
	ReadText(pub, "conference_server", q.conference_server);
	ReadText(pub, "conference_taviid", q.conference_taviid);
	ReadText(pub, "conference_roomid", q.conference_roomid);
	ReadBool(pub, "arena_single_push", q.arena_single_push);
	ReadInt(pub, "h265", q.h265);
	ReadText(pub, "mediaShowid", q.mediaShowid);
	ReadInt(pub, "is_sdk_push", q.is_sdk_push);
	ReadInt(pub, "pk_version", q.pk_version);
	ReadText(pub, "conf_roomid", q.conf_roomid);
	ReadText(pub, "conf_roomid_peer", q.conf_roomid_peer);
	ReadText(pub, "conf_encryid", q.conf_encryid);
	ReadText(pub, "conf_encryid_peer", q.conf_encryid_peer);
	ReadBool(pub, "is_new_querypub", q.is_new_querypub);
	ReadBool(pub, "mixOnClient", q.mixOnClient);
	ReadInt(pub, "mixOnClientRepush", q.mixOnClientRepush);
	ReadInt(pub, "is_reset_url", q.is_reset_url);
	ReadText(pub, "dynamic_key_appid", q.dynamic_key_appid);
	ReadText(pub, "dynamic_key", q.dynamic_key);
	ReadBool(pub, "mutePkOpponentEnable", q.mutePkOpponentEnable);
	ReadInt(pub, "conference_permissions", q.conference_permissions);
	// The block is entered for any value of "agora"; if that value is no object, the lookups
	// inside find nothing and the five fields stay as they were.
	if (const cJSON *agora = Member(pub, "agora")) {
		ReadText(agora, "roomid", q.agora.roomid);
		ReadText(agora, "master_taviid", q.agora.master_taviid);
		ReadText(agora, "slave_taviid", q.agora.slave_taviid);
		ReadText(agora, "current_taviid", q.agora.current_taviid);
		ReadInt(agora, "push_type", q.agora.push_type);
	}
	ReadBool(pub, "push_effective_area", q.push_effective_area);
}

} // namespace

// Tests for "pub" before the first write, which is what keeps the record untouched when the result
// is false. Only the presence of "pub" decides the result; other missing keys do not make it fail.
bool ReadQueryPub(const cJSON *data, PK_QueryPub &q)
{
	const cJSON *pub = Member(data, "pub");
	if (!pub)
		return false;
	ReadPub(pub, q);
	ReadInt(data, "log_event_enable", q.log_event_enable);
	ReadInt(data, "log_sec", q.log_sec);
	ReadInt(data, "logcol_intsec", q.logcol_intsec);
	ReadInt(data, "logup_intsec", q.logup_intsec);
	ReadInt(data, "buffer_intsec", q.buffer_intsec);
	ReadInt(data, "front_c_r", q.front_c_r);
	ReadInt(data, "back_c_r", q.back_c_r);
	ReadText(data, "show_id", q.show_id);
	if (const cJSON *enhance = Member(data, "friend_enhance")) {
		ReadInt(enhance, "mix_normal_vbit_rate", q.friend_enhance.mix_normal_vbit_rate);
		ReadInt(enhance, "mix_low_vbit_rate", q.friend_enhance.mix_low_vbit_rate);
	}
	ReadInt(data, "resolution_level", q.resolution_level);
	// The encode settings share one set of five keys, so each goes through ReadEncodeConfig with
	// its own target. A layout missing from the reply keeps its earlier values as a whole, and one
	// with only "width" changes only the width.
	ReadEncodeConfig(data, "mul_com", q.mul_com);
	ReadEncodeConfig(data, "mul_arena", q.mul_arena);
	ReadEncodeConfig(data, "single_arena", q.single_arena);
	ReadInt(data, "isStreamReplace", q.isStreamReplace);
	ReadInt(data, "star_capture_quality", q.star_capture_quality);
	ReadEncodeConfig(data, "star_encode_config", q.star_encode_config);
	ReadInt(data, "star_quality_level", q.star_quality_level);
	ReadEncodeConfig(data, "star_mix_config", q.star_mix_config);
	ReadEncodeConfig(data, "cdn_arena", q.cdn_arena);
	return true;
}

// The body is joined from two FormBody calls around a literal piece, since FormBody would
// percent-encode the spaces in it. The literal therefore carries its own ampersands on both sides.
// Only the room, link mode and push error vary; the other pairs are fixed.
std::string QueryPubBody(const std::string &room_id, int link_mode, int push_err)
{
	/* The run of spaces after businessType is part of the body the service knows. */
	return FormBody({{"roomid", room_id},
			 {"push_mode", "0"},
			 {"linkMode", std::to_string(link_mode)},
			 {"push_err", std::to_string(push_err)}}) +
	       "&businessType=130                 &" +
	       FormBody({{"src", "m29002"},
			 {"conf", "1"},
			 {"type", "0"},
			 {"url", ""},
			 {"build", "0"},
			 {"stream_compatibility_mode", ""}});
}

std::string SetQualityBody(const std::string &room_id, const PK_QualityConfig &quality)
{
	// The unique_ptr releases the whole tree, including the five numbers added to it, when the
	// function returns.
	std::unique_ptr<cJSON, TreeDeleter> config(cJSON_CreateObject());
	cJSON_AddNumberToObject(config.get(), "clarity_level", quality.clarity_level);
	cJSON_AddNumberToObject(config.get(), "width", quality.width);
	cJSON_AddNumberToObject(config.get(), "height", quality.height);
	cJSON_AddNumberToObject(config.get(), "frame_rate", quality.frame_rate);
	cJSON_AddNumberToObject(config.get(), "vbit_rate", quality.vbit_rate);
	char *printed = cJSON_Print(config.get());
	// The text is copied before cJSON's buffer is released, and a failed print gives an empty
	// configJson value.
	std::string json = printed ? printed : "";
	cJSON_free(printed);
	return FormBody({{"roomid", room_id}, {"configJson", json}});
}

} // namespace PK

// Returns 0 only when the settings were read, otherwise -1. The caller can tell the failures apart
// by retCode: unchanged when no reply could be parsed, the service's non-zero code when it
// refused, and 0 when the reply had no "data" or "pub". Because of the first case, retCode and
// errorDesc should be set before the call.
int PKApi::PKQueryPub(PK_QueryPub &query, int push_err, int linkMode, int &retCode,
		      string &errorDesc)
{
	std::string room = Singleton<chatRoomManager>::get_instance().GetRoomId();
	PK::BattleReply reply = PK::PostBattleForm(api_base_, "/zub/o/querypub",
						   PK::QueryPubBody(room, linkMode, push_err));
	if (!reply.root)
		return -1;
	retCode = reply.retCode;
	errorDesc = reply.errorDesc;
	if (reply.retCode != 0)
		return -1;
	// A missing "data" needs no check of its own: Member gives null, and ReadQueryPub then finds
	// no "pub" and returns false. The tree belongs to reply and lives until the return, by which
	// time the texts have been copied into query.
	return PK::ReadQueryPub(PK::Json::Member(reply.root.get(), "data"), query) ? 0 : -1;
}

// Blocks until the post is done and drops the reply, so the caller learns nothing of the outcome.
void PKApi::SetQuality(const PK_QualityConfig &quality)
{
	std::string room = Singleton<chatRoomManager>::get_instance().GetRoomId();
	PK::PostBattleForm(api_base_, "/zub/media/setQuality", PK::SetQualityBody(room, quality));
}
