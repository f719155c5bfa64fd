/* Commands from the server: answers to our commands, status codes, bandwidth checks,
 * pings, and metadata. */
#include "rtmp-internal.h"

#include <util/bmem.h>

#include <cstring>
#include <string>

namespace
{

const char *const tag = "HandleInvoke";

#define AV(name, text) const TextRef name = TEXTREF_C(text)
AV(av__result, "_result");
AV(av__error, "_error");
AV(av_connect, "connect");
AV(av_createStream, "createStream");
AV(av_play, "play");
AV(av_publish, "publish");
AV(av_onBWDone, "onBWDone");
AV(av__onbwcheck, "_onbwcheck");
AV(av__onbwdone, "_onbwdone");
AV(av__checkbw, "_checkbw");
AV(av_close, "close");
AV(av_onStatus, "onStatus");
AV(av_ping, "ping");
AV(av_pong, "pong");
AV(av_playlist_ready, "playlist_ready");
AV(av_set_playlist, "set_playlist");
AV(av_onFCUnsubscribe, "onFCUnsubscribe");
AV(av_secureToken, "secureToken");
AV(av_code, "code");
AV(av_level, "level");
AV(av_description, "description");
AV(av_onMetaData, "onMetaData");
AV(av_duration, "duration");
AV(av_video, "video");
AV(av_audio, "audio");
#undef AV

bool is(const TextRef &a, const TextRef &b)
{
	return textref_eq(&a, &b);
}

std::string s(const TextRef &t)
{
	return t.ptr ? std::string(t.ptr, (size_t)(t.len > 0 ? t.len : 0)) : std::string();
}

void remove_first_named(RTMPContext *r, const TextRef &name)
{
	for (int i = 0; i < r->m_nCalls; i++) {
		if (is(r->m_calls[i].name, name)) {
			rtmp_remove_method_call(r, i, true);
			return;
		}
	}
}

struct Status {
	TextRef code{nullptr, 0};
	TextRef level{nullptr, 0};
	TextRef description{nullptr, 0};
};

Status read_status(const AMFObj &obj)
{
	AMFObj info;
	AMFProp_Object(AMF_FindProp(&obj, nullptr, 3), &info);
	Status st;
	AMFProp_String(AMF_FindProp(&info, &av_code, -1), &st.code);
	AMFProp_String(AMF_FindProp(&info, &av_level, -1), &st.level);
	AMFProp_String(AMF_FindProp(&info, &av_description, -1), &st.description);
	return st;
}

bool send_play(RTMPContext *r, int idx)
{
	const RTMPLink &l = r->m_link;
	static const char *ptag = "SendPlay";
	double start = (l.linkFlags & RTMP_LF_LIVE) ? -1000.0 : l.seekTime > 0 ? l.seekTime : 0.0;
	char buf[1024];
	RTMPPacket packet = {};
	packet.m_nChannel = 0x08;
	packet.m_nHeaderKind = RTMP_PACKET_SIZE_LARGE;
	packet.m_nMsgType = RTMP_PACKET_TYPE_INVOKE;
	packet.m_nMsgStream = l.streamList[idx].streamId;
	packet.m_pBody = buf + RTMP_MAX_HEADER_SIZE;
	char *end = buf + sizeof(buf);
	char *p = AMF_WriteString(packet.m_pBody, end, &av_play);
	p = p ? AMF_WriteNumber(p, end, ++r->m_nInvokes) : nullptr;
	if (p && p < end)
		*p++ = AMF_NULL;
	else
		p = nullptr;
	/* A playpath may be a stream key: it is not logged. */
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, seekTime=%d, stopTime=%d, sending play: %s", ptag,
			l.seekTime, l.stopTime, "***");
	p = p ? AMF_WriteString(p, end, &l.streamList[idx].playpath) : nullptr;
	p = p ? AMF_WriteNumber(p, end, start) : nullptr;
	if (p && l.stopTime)
		p = AMF_WriteNumber(p, end, l.stopTime - l.seekTime);
	if (!p)
		return false;
	packet.m_nBodyLen = (uint32_t)(p - packet.m_pBody);
	return RTMP_SendPacket(r, &packet, true);
}

bool send_server_window(RTMPContext *r)
{
	char buf[RTMP_MAX_HEADER_SIZE + 4];
	RTMPPacket packet = {};
	packet.m_nChannel = 0x02;
	packet.m_nHeaderKind = RTMP_PACKET_SIZE_LARGE;
	packet.m_nMsgType = RTMP_PACKET_TYPE_SERVER_BW;
	packet.m_pBody = buf + RTMP_MAX_HEADER_SIZE;
	packet.m_nBodyLen = 4;
	AMF_WriteInt32(packet.m_pBody, packet.m_pBody + 4, (uint32_t)r->m_nServerWindow);
	return RTMP_SendPacket(r, &packet, false);
}

void on_connect_result(RTMPContext *r, const AMFObj &obj)
{
	RTMPLink &l = r->m_link;
	if (l.token.len) {
		AMFProp p;
		if (FindPropertyDeep(&obj, &av_secureToken, &p) && p.type == AMF_STRING) {
			DecryptSecureToken(&l.token, &p.u.text);
			rtmp_send_secure_token_response(r, p.u.text);
		}
	}
	if (l.protocol & RTMP_FEATURE_WRITE) {
		for (int i = 0; i < l.streamCount; i++)
			rtmp_send_release_stream(r, i);
		for (int i = 0; i < l.streamCount; i++)
			rtmp_send_fcpublish(r, i);
	} else {
		send_server_window(r);
		RTMP_SendControl(r, 3, 0, 300);
	}
	for (int i = 0; i < l.streamCount; i++)
		rtmp_send_create_stream(r);
	if (l.protocol & RTMP_FEATURE_WRITE)
		return;

	if (l.usherToken.len) {
		/* The token itself stays out of the log. */
		RTMP_LogMessage(RTMP_LOG_DEBUG, "UsherToken: %s", "***");
		rtmp_send_usher_token(r);
	}
	if (l.subscribePath.len) {
		char *path = rtmp_redact(&l.subscribePath);
		RTMP_LogMessage(RTMP_LOG_DEBUG, "FCSubscribe: %s", path);
		bfree(path);
		rtmp_send_fcsubscribe(r, l.subscribePath);
	} else if (l.linkFlags & RTMP_LF_LIVE) {
		for (int i = 0; i < l.streamCount; i++) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "FCSubscribe: %s", "***");
			rtmp_send_fcsubscribe(r, l.streamList[i].playpath);
		}
	}
}

void on_create_stream_result(RTMPContext *r, const AMFObj &obj)
{
	RTMPLink &l = r->m_link;
	if (l.nextStream >= l.streamCount)
		return; /* more answers than streams asked for */
	int idx = l.nextStream;
	l.streamList[idx].streamId = (int32_t)AMFProp_Number(AMF_FindProp(&obj, nullptr, 3));
	if (l.protocol & RTMP_FEATURE_WRITE) {
		rtmp_send_publish(r, idx);
	} else {
		if (l.linkFlags & RTMP_LF_PLST)
			rtmp_send_playlist(r, idx);
		send_play(r, idx);
		RTMP_SendControl(r, 3, (uint32_t)l.streamList[idx].streamId,
				 (uint32_t)r->m_nBufferMs);
	}
	l.nextStream++;
}

void on_result(RTMPContext *r, const AMFObj &obj, double txn)
{
	int found = -1;
	for (int i = 0; i < r->m_nCalls; i++) {
		if (r->m_calls[i].num == (int32_t)txn) {
			found = i;
			break;
		}
	}
	if (found < 0) {
		RTMP_LogMessage(RTMP_LOG_DEBUG,
				"%s, received result id %f without matching request", tag, txn);
		return;
	}
	TextRef method = r->m_calls[found].name;
	rtmp_remove_method_call(r, found, false);
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, received result for method call <%s>", tag,
			method.ptr);

	if (is(method, av_connect)) {
		on_connect_result(r, obj);
	} else if (is(method, av_createStream)) {
		on_create_stream_result(r, obj);
	} else if (is(method, av_play) || is(method, av_publish)) {
		r->m_link.activeStreams++;
		r->m_bStreamActive = true;
	}
	bfree(method.ptr);
}

/* The reconnect that publisher authentication asks for, at most twice per attempt. */
void auth_reconnect(RTMPContext *r)
{
	RTMPLink &l = r->m_link;
	RTMP_Disconnect(r);
	if (l.pubFlags & RTMP_PUB_CLATE)
		l.pubFlags |= RTMP_PUB_CLEAN;
	if (l.authReconnects >= RTMP_MAX_AUTH_RECONNECTS) {
		RTMP_LogMessage(RTMP_LOG_ERROR,
				"%s, publisher authentication gave up after %d "
				"reconnects",
				"PublisherAuth", l.authReconnects);
		return;
	}
	l.authReconnects++;
	if (!RTMP_Connect(r, nullptr))
		return;
	RTMP_OpenStream(r, 0);
}

void on_error(RTMPContext *r, const AMFObj &obj, double txn)
{
	if (!(r->m_link.protocol & RTMP_FEATURE_WRITE)) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "rtmp server sent error");
		return;
	}
	int found = -1;
	for (int i = 0; i < r->m_nCalls; i++) {
		if ((double)r->m_calls[i].num == txn) {
			found = i;
			break;
		}
	}
	if (found < 0) {
		RTMP_LogMessage(RTMP_LOG_DEBUG,
				"%s, received result id %f without matching request", tag, txn);
		return;
	}
	TextRef method = r->m_calls[found].name;
	rtmp_remove_method_call(r, found, false);
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, received error for method call <%s>", tag, method.ptr);
	if (is(method, av_connect)) {
		Status st = read_status(obj);
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, error description: %s", tag,
				s(st.description).c_str());
		if (RTMP_PublisherAuth(r, &st.description) == 1)
			auth_reconnect(r);
	}
	bfree(method.ptr);
}

bool is_any(const TextRef &code, std::initializer_list<const char *> names)
{
	for (const char *n : names) {
		TextRef t{(char *)n, (int32_t)strlen(n)};
		if (is(code, t))
			return true;
	}
	return false;
}

int on_status(RTMPContext *r, const AMFObj &obj)
{
	Status st = read_status(obj);
	std::string code = s(st.code);
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, onStatus: %s", tag, code.c_str());
	char *tc = rtmp_redact(&r->m_link.tcUrl);
	std::string tcurl = tc;
	bfree(tc);

	if (is_any(st.code,
		   {"NetStream.Failed", "NetStream.Play.Failed", "NetStream.Play.StreamNotFound",
		    "NetConnection.Connect.InvalidApp", "NetStream.Publish.Rejected",
		    "NetStream.Publish.Denied", "NetStream.Publish.BadName"})) {
		r->m_nStreamId = -1;
		RTMP_Disconnect(r);
		if (st.description.len)
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s:\n%s (%s)", tcurl.c_str(), code.c_str(),
					s(st.description).c_str());
		else
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s:\n%s", tcurl.c_str(), code.c_str());
	} else if (is_any(st.code, {"NetStream.Play.Start", "NetStream.Play.PublishNotify"})) {
		r->m_bStreamActive = true;
		remove_first_named(r, av_play);
	} else if (is_any(st.code, {"NetStream.Publish.Start"})) {
		r->m_bStreamActive = true;
		remove_first_named(r, av_publish);
	} else if (is_any(st.code, {"NetStream.Play.Complete", "NetStream.Play.Stop",
				    "NetStream.Play.UnpublishNotify"})) {
		RTMP_Disconnect(r);
		return 1;
	} else if (is_any(st.code, {"NetStream.Seek.Notify"})) {
		r->m_read.flags &= (uint8_t)~RTMP_READ_SEEKING;
	} else if (is_any(st.code, {"NetStream.Pause.Notify"})) {
		if (r->m_nPauseState == 1 || r->m_nPauseState == 2) {
			RTMP_SendPause(r, false, (int)r->m_nPauseTime);
			r->m_nPauseState = 3;
		}
	} else {
		RTMP_LogMessage(RTMP_LOG_WARNING, "Unhandled: %s:\n%s", tcurl.c_str(),
				code.c_str());
		if (st.description.len)
			RTMP_LogMessage(RTMP_LOG_DEBUG, "Description: %s",
					s(st.description).c_str());
	}
	return 0;
}

void print_metadata(const AMFObj &obj, int depth);

void print_prop(const AMFProp &p, int depth)
{
	char value[256];
	value[0] = '\0';
	switch (p.type) {
	case AMF_NUMBER:
		snprintf(value, sizeof(value), "%.2f", p.u.number);
		break;
	case AMF_BOOLEAN:
		snprintf(value, sizeof(value), "%s", p.u.number != 0.0 ? "TRUE" : "FALSE");
		break;
	case AMF_STRING: {
		int32_t len = p.u.text.len;
		if (len > 0 && p.u.text.ptr[len - 1] == '\n')
			len--;
		snprintf(value, sizeof(value), "%.*s", len, p.u.text.ptr ? p.u.text.ptr : "");
		break;
	}
	case AMF_DATE:
		snprintf(value, sizeof(value), "timestamp:%.2f", p.u.number);
		break;
	case AMF_OBJECT:
	case AMF_ECMA_ARRAY:
	case AMF_STRICT_ARRAY:
		if (p.name.len)
			RTMP_LogMessage(RTMP_LOG_INFO, "%.*s:", p.name.len, p.name.ptr);
		print_metadata(p.u.object, depth + 1);
		return;
	default:
		snprintf(value, sizeof(value), "INVALID TYPE 0x%02x", (unsigned)p.type);
		break;
	}
	if (p.name.len && value[0])
		RTMP_LogMessage(RTMP_LOG_INFO, "  %-22.*s%s", p.name.len, p.name.ptr, value);
}

void print_metadata(const AMFObj &obj, int depth)
{
	for (int32_t i = 0; i < obj.count; i++)
		print_prop(obj.props[i], depth);
}

} // namespace

void rtmp_remove_method_call(RTMPContext *r, int index, bool free_name)
{
	if (index < 0 || index >= r->m_nCalls)
		return;
	if (free_name)
		bfree(r->m_calls[index].name.ptr);
	r->m_nCalls--;
	for (int i = index; i < r->m_nCalls; i++)
		r->m_calls[i] = r->m_calls[i + 1];
	r->m_calls[r->m_nCalls].name = TextRef{nullptr, 0};
	r->m_calls[r->m_nCalls].num = 0;
}

int RTMP_HandleInvoke(RTMPContext *r, const char *body, uint32_t len)
{
	if (len < 1 || body[0] != AMF_STRING) {
		RTMP_LogMessage(RTMP_LOG_WARNING,
				"%s, Sanity failed. no string method in invoke packet", tag);
		return 0;
	}
	AMFObj obj;
	if (AMF_DecodeObject(&obj, body, (int)len, false) < 0) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, error decoding invoke packet", tag);
		AMF_Clear(&obj);
		return 0;
	}
	AMF_DumpObject(&obj);
	TextRef method;
	AMFProp_String(AMF_FindProp(&obj, nullptr, 0), &method);
	double txn = AMFProp_Number(AMF_FindProp(&obj, nullptr, 1));
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, server invoking <%s>", tag, s(method).c_str());

	int ret = 0;
	if (is(method, av__result)) {
		on_result(r, obj, txn);
	} else if (is(method, av_onBWDone)) {
		if (!r->m_nBwChecks)
			rtmp_send_named_reply(r, av__checkbw, ++r->m_nInvokes,
					      RTMP_PACKET_SIZE_LARGE, nullptr, 0);
	} else if (is(method, av__onbwcheck)) {
		double checks = r->m_nBwChecks;
		rtmp_send_named_reply(r, av__result, txn, RTMP_PACKET_SIZE_MEDIUM, &checks,
				      (uint32_t)(22 * r->m_nBwChecks));
		r->m_nBwChecks++;
	} else if (is(method, av__onbwdone)) {
		remove_first_named(r, av__checkbw);
	} else if (is(method, av__error)) {
		on_error(r, obj, txn);
	} else if (is(method, av_close)) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "rtmp server requested close");
		RTMP_Disconnect(r);
	} else if (is(method, av_onStatus)) {
		ret = on_status(r, obj);
	} else if (is(method, av_ping)) {
		rtmp_send_named_reply(r, av_pong, txn, RTMP_PACKET_SIZE_MEDIUM, nullptr,
				      (uint32_t)(22 * r->m_nBwChecks));
	} else if (is(method, av_playlist_ready)) {
		remove_first_named(r, av_set_playlist);
	} else if (is(method, av_onFCUnsubscribe)) {
		RTMP_Disconnect(r);
		ret = 1;
	}
	AMF_Clear(&obj);
	return ret;
}

bool RTMP_HandleMetadata(RTMPContext *r, const char *body, uint32_t len)
{
	AMFObj obj;
	if (AMF_DecodeObject(&obj, body, (int)len, false) < 0) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, error decoding meta data packet",
				"HandleMetadata");
		AMF_Clear(&obj);
		return false;
	}
	AMF_DumpObject(&obj);
	TextRef name;
	AMFProp_String(AMF_FindProp(&obj, nullptr, 0), &name);
	bool ret = false;
	if (is(name, av_onMetaData)) {
		RTMP_LogMessage(RTMP_LOG_INFO, "Metadata:");
		print_metadata(obj, 0);
		AMFProp p;
		if (FindPropertyDeep(&obj, &av_duration, &p))
			r->m_duration = p.u.number;
		if (FindPropertyByPrefix(&obj, &av_video, &p))
			r->m_read.dataType |= 0x01;
		if (FindPropertyByPrefix(&obj, &av_audio, &p))
			r->m_read.dataType |= 0x04;
		ret = true;
	}
	AMF_Clear(&obj);
	return ret;
}
