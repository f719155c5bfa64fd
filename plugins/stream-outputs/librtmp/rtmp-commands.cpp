/* Commands the client sends: connect, the publish sequence, stream teardown, bandwidth
 * checks, pings and pause.  Each body is AMF0 in a fixed buffer with header room. */
#include "rtmp-internal.h"

#include <cstring>

namespace
{

#define AV(name, text) const TextRef name = TEXTREF_C(text)
AV(av_connect, "connect");
AV(av_app, "app");
AV(av_type, "type");
AV(av_nonprivate, "nonprivate");
AV(av_flashVer, "flashVer");
AV(av_swfUrl, "swfUrl");
AV(av_tcUrl, "tcUrl");
AV(av_fpad, "fpad");
AV(av_capabilities, "capabilities");
AV(av_audioCodecs, "audioCodecs");
AV(av_videoCodecs, "videoCodecs");
AV(av_videoFunction, "videoFunction");
AV(av_pageUrl, "pageUrl");
AV(av_objectEncoding, "objectEncoding");
AV(av_releaseStream, "releaseStream");
AV(av_FCPublish, "FCPublish");
AV(av_FCUnpublish, "FCUnpublish");
AV(av_createStream, "createStream");
AV(av_deleteStream, "deleteStream");
AV(av_publish, "publish");
AV(av_live, "live");
AV(av_pause, "pause");
#undef AV

/* A command being built: a body buffer with header room in front. */
template <size_t N> struct Command {
	// N counts the header room too, so a body can use N - RTMP_MAX_HEADER_SIZE bytes. The buffer
	// is not zeroed, because send() counts just the bytes that were written.
	char buf[N];
	RTMPPacket packet = {};
	char *pos;
	char *end = buf + N;

	// The packet body, pos and end point into this object's own buf, so a copied Command would
	// still write into the original. Chain through the returned references instead.
	Command(int channel, int format, int msg_stream = 0)
	{
		packet.m_nChannel = channel;
		packet.m_nHeaderKind = (uint8_t)format;
		packet.m_nMsgType = RTMP_PACKET_TYPE_INVOKE;
		packet.m_nMsgStream = msg_stream;
		packet.m_pBody = buf + RTMP_MAX_HEADER_SIZE;
		pos = packet.m_pBody;
	}
	/* Applies one encoder step; a null position stays null (the command then fails). */
	template <typename F> Command &put(F fn)
	{
		// After one failed step the later ones are skipped, so callers can chain steps freely and
		// learn the outcome once, from send().
		if (pos)
			pos = fn(pos, end);
		return *this;
	}
	Command &str(const TextRef &t)
	{
		return put([&](char *p, char *e) { return AMF_WriteString(p, e, &t); });
	}
	Command &num(double v)
	{
		return put([&](char *p, char *e) { return AMF_WriteNumber(p, e, v); });
	}
	Command &boolean(bool v)
	{
		return put([&](char *p, char *e) { return AMF_WriteBoolean(p, e, v); });
	}
	Command &null()
	{
		return put([](char *p, char *e) -> char * {
			if (p >= e)
				return nullptr;
			*p = AMF_NULL;
			return p + 1;
		});
	}
	Command &named(const TextRef &name, const TextRef &v)
	{
		return put([&](char *p, char *e) { return AMF_WriteNamedString(p, e, &name, &v); });
	}
	Command &named(const TextRef &name, double v)
	{
		return put([&](char *p, char *e) { return AMF_WriteNamedNumber(p, e, &name, v); });
	}
	// Has its own name because named(name, false) would convert to double and encode a number
	// instead of a boolean.
	Command &named_bool(const TextRef &name, bool v)
	{
		return put([&](char *p, char *e) { return AMF_WriteNamedBoolean(p, e, &name, v); });
	}
	// Returns false without sending when a step failed, so a half-built command never goes out.
	// Callers that number their command have raised m_nInvokes by then, which leaves a gap in the
	// transaction numbers.
	bool send(RTMPContext *r, bool queue)
	{
		if (!pos)
			return false;
		packet.m_nBodyLen = (uint32_t)(pos - packet.m_pBody);
		return RTMP_SendPacket(r, &packet, queue);
	}
};

/* name, ++txn, null, playpath: the shape of the stream-name commands. */
bool send_stream_command(RTMPContext *r, const TextRef &name, int streamIdx)
{
	Command<1024> c(0x03, RTMP_PACKET_SIZE_MEDIUM);
	// streamIdx must name a filled entry of streamList; the index is not checked here.
	c.str(name).num(++r->m_nInvokes).null().str(r->m_link.streamList[streamIdx].playpath);
	return c.send(r, false);
}

bool send_publish(RTMPContext *r, int streamIdx)
{
	const RTMPStreamEntry &e = r->m_link.streamList[streamIdx];
	// RTMP carries the message stream ID only in the full header form, hence the LARGE kind. The
	// entry's streamId must already hold the server's number, since RTMP_AddStreamPath starts it
	// at -1.
	Command<1024> c(0x04, RTMP_PACKET_SIZE_LARGE, e.streamId);
	c.str(av_publish).num(++r->m_nInvokes).null().str(e.playpath).str(av_live);
	return c.send(r, true);
}

} // namespace

bool rtmp_send_chunk_size(RTMPContext *r)
{
	char pbuf[RTMP_MAX_HEADER_SIZE + 4];
	RTMPPacket packet = {};
	packet.m_nChannel = 0x02;
	packet.m_nHeaderKind = RTMP_PACKET_SIZE_LARGE;
	packet.m_nMsgType = RTMP_PACKET_TYPE_CHUNK_SIZE;
	packet.m_pBody = pbuf + RTMP_MAX_HEADER_SIZE;
	packet.m_nBodyLen = 4;
	// This control message carries a raw big-endian integer, not AMF0 values: a chunk size of 4096
	// goes out as 00 00 10 00.
	AMF_WriteInt32(packet.m_pBody, packet.m_pBody + 4, (uint32_t)r->m_nOutChunk);
	return RTMP_SendPacket(r, &packet, false);
}

bool rtmp_send_connect(RTMPContext *r, RTMPPacket *cp)
{
	// A packet from the caller replaces the whole message: nothing is built and m_nInvokes is not
	// raised.
	if (cp)
		return RTMP_SendPacket(r, cp, true);

	const RTMPLink &l = r->m_link;
	bool publishing = (l.protocol & RTMP_FEATURE_WRITE) != 0;
	Command<4096> c(0x03, RTMP_PACKET_SIZE_LARGE);
	c.str(av_connect).num(++r->m_nInvokes);
	// Opens the command object; the named properties below belong to it until the end mark closes
	// it.
	c.put([](char *p, char *e) -> char * {
		if (p >= e)
			return nullptr;
		*p = AMF_OBJECT;
		return p + 1;
	});
	c.named(av_app, l.app);
	if (publishing) {
		c.named(av_type, av_nonprivate);
		// The hook acts as one more encoder step: it gets the write position and the end, and
		// returns the new position, or null to fail the command. It runs inside the open object,
		// so it has to write named properties.
		if (l.connectHook)
			c.put(l.connectHook);
	}
	if (l.flashVer.len)
		c.named(av_flashVer, l.flashVer);
	if (l.swfUrl.len)
		c.named(av_swfUrl, l.swfUrl);
	if (l.tcUrl.len)
		c.named(av_tcUrl, l.tcUrl);
	if (!publishing) {
		c.named_bool(av_fpad, false);
		c.named(av_capabilities, 15.0);
		c.named(av_audioCodecs, r->m_audioCodecs);
		c.named(av_videoCodecs, r->m_videoCodecs);
		c.named(av_videoFunction, 1.0);
		if (l.pageUrl.len)
			c.named(av_pageUrl, l.pageUrl);
	}
	// Zero, which means AMF0, is left out unless m_bForceEncoding is set.
	if (r->m_objectEncoding != 0.0 || r->m_bForceEncoding)
		c.named(av_objectEncoding, r->m_objectEncoding);
	c.put([](char *p, char *e) -> char * {
		// The end mark takes three bytes; the test asks for at least four to remain.
		if (e - p <= 3)
			return nullptr;
		return AMF_WriteInt24(p, e, AMF_OBJECT_END);
	});

	// Values from here on follow the closed object as positional arguments, so their order
	// matters: flag, auth text, then the extra arguments in list order.
	if (l.auth.len) {
		c.boolean((l.linkFlags & RTMP_LF_AUTH) != 0);
		c.str(l.auth);
	}
	for (int32_t i = 0; i < l.extraArgs.count; i++) {
		const AMFProp *prop = &l.extraArgs.props[i];
		c.put([prop](char *p, char *e) { return AMFProp_Encode(prop, p, e); });
	}
	return c.send(r, true);
}

bool rtmp_send_release_stream(RTMPContext *r, int streamIdx)
{
	return send_stream_command(r, av_releaseStream, streamIdx);
}

bool rtmp_send_fcpublish(RTMPContext *r, int streamIdx)
{
	return send_stream_command(r, av_FCPublish, streamIdx);
}

bool rtmp_send_fcunpublish(RTMPContext *r, int streamIdx)
{
	return send_stream_command(r, av_FCUnpublish, streamIdx);
}

bool rtmp_send_create_stream(RTMPContext *r)
{
	Command<256> c(0x03, RTMP_PACKET_SIZE_MEDIUM);
	c.str(av_createStream).num(++r->m_nInvokes).null();
	return c.send(r, true);
}

bool rtmp_send_publish(RTMPContext *r, int streamIdx)
{
	return send_publish(r, streamIdx);
}

// The ID travels as a command argument, while the message itself goes on message stream 0, the
// Command default.
bool rtmp_send_delete_stream(RTMPContext *r, double streamId)
{
	Command<256> c(0x03, RTMP_PACKET_SIZE_MEDIUM);
	c.str(av_deleteStream).num(++r->m_nInvokes).null().num(streamId);
	return c.send(r, false);
}

// Uses the caller's transaction number and so leaves m_nInvokes alone. A null value pointer omits
// the argument, which keeps "no value" distinct from the number 0.
bool rtmp_send_named_reply(RTMPContext *r, const TextRef &name, double txn, int format,
			   const double *value, uint32_t timestamp)
{
	Command<1024> c(0x03, format);
	c.packet.m_nTime = timestamp;
	c.str(name).num(txn).null();
	if (value)
		c.num(*value);
	return c.send(r, false);
}

bool rtmp_send_secure_token_response(RTMPContext *r, const TextRef &token)
{
	static const TextRef name = TEXTREF_C("secureTokenResponse");
	Command<1024> c(0x03, RTMP_PACKET_SIZE_MEDIUM);
	c.str(name).num(0.0).null().str(token);
	return c.send(r, false);
}

bool rtmp_send_usher_token(RTMPContext *r)
{
	static const TextRef name = TEXTREF_C("NetStream.Authenticate.UsherToken");
	Command<1024> c(0x03, RTMP_PACKET_SIZE_MEDIUM);
	c.str(name).num(++r->m_nInvokes).null().str(r->m_link.usherToken);
	return c.send(r, false);
}

bool rtmp_send_fcsubscribe(RTMPContext *r, const TextRef &path)
{
	static const TextRef name = TEXTREF_C("FCSubscribe");
	Command<512> c(0x03, RTMP_PACKET_SIZE_MEDIUM);
	// A path that does not fit in the 512 bytes, header room included, makes the call return false
	// with nothing sent.
	c.str(name).num(++r->m_nInvokes).null().str(path);
	return c.send(r, true);
}

bool rtmp_send_playlist(RTMPContext *r, int streamIdx)
{
	static const TextRef name = TEXTREF_C("set_playlist");
	static const TextRef entry = TEXTREF_C("0");
	Command<1024> c(0x08, RTMP_PACKET_SIZE_LARGE);
	c.str(name).num(0).null();
	c.put([](char *p, char *e) -> char * {
		static const char head[] = {AMF_ECMA_ARRAY, 0, 0, 0, 3};
		if (e - p < (ptrdiff_t)sizeof(head))
			return nullptr;
		memcpy(p, head, sizeof(head));
		return p + sizeof(head);
	});
	c.named(entry, r->m_link.streamList[streamIdx].playpath);
	c.put([](char *p, char *e) { return AMF_WriteInt24(p, e, AMF_OBJECT_END); });
	return c.send(r, true);
}

bool RTMP_SendPause(RTMPContext *r, bool doPause, int iTime)
{
	Command<256> c(0x08, RTMP_PACKET_SIZE_MEDIUM);
	// Sends the request only: m_nPauseState is not changed here, so the caller has to keep track
	// of it.
	c.str(av_pause).num(++r->m_nInvokes).null().boolean(doPause).num(iTime);
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, %d, pauseTime=%d", "RTMP_SendPause", doPause, iTime);
	return c.send(r, true);
}
