/* Messages from the server: protocol control, user control, media and commands; and
 * FLV tags from the output turned into messages. */
#include "rtmp-internal.h"

#include <util/bmem.h>

#include <cstring>

namespace
{

const char *const tag = "RTMP_ClientPacket";

void handle_change_chunk_size(RTMPContext *r, const RTMPPacket *packet)
{
	if (packet->m_nBodyLen < 4)
		return;
	int32_t size = (int32_t)AMF_ReadInt32(packet->m_pBody);
	if (size < 1) {
		/* Nothing can be read in chunks of no bytes: the stream cannot go on. */
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, invalid chunk size %d",
				"HandleChangeChunkSize", size);
		RTMP_Disconnect(r);
		return;
	}
	r->m_nInChunk = size;
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, received: chunk size change to %d",
			"HandleChangeChunkSize", r->m_nInChunk);
}

void handle_server_bw(RTMPContext *r, const RTMPPacket *packet)
{
	if (packet->m_nBodyLen < 4)
		return;
	r->m_nServerWindow = (int32_t)AMF_ReadInt32(packet->m_pBody);
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s: server BW = %d", "HandleServerBW", r->m_nServerWindow);
}

void handle_client_bw(RTMPContext *r, const RTMPPacket *packet)
{
	if (packet->m_nBodyLen < 4)
		return;
	r->m_nPeerBandwidth = (int32_t)AMF_ReadInt32(packet->m_pBody);
	r->m_nPeerLimitType = packet->m_nBodyLen >= 5 ? (uint8_t)packet->m_pBody[4] : 0xff;
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s: client BW = %d %d", "HandleClientBW",
			r->m_nPeerBandwidth, r->m_nPeerLimitType);
}

uint32_t last_media_time(const RTMPContext *r)
{
	int ch = r->m_nMediaChannel;
	if (ch > 0 && ch < r->m_nChannelsIn)
		return (uint32_t)r->m_channelTimes[ch];
	return 0;
}

void handle_ctrl(RTMPContext *r, const RTMPPacket *packet)
{
	static const char *ctag = "HandleCtrl";
	const char *b = packet->m_pBody;
	int type = packet->m_nBodyLen >= 2 ? (int)AMF_ReadInt16(b) : -1;
	RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, received ctrl. type: %d, len: %d", ctag, type,
			(int)packet->m_nBodyLen);

	if (packet->m_nBodyLen >= 6) {
		uint32_t value = AMF_ReadInt32(b + 2);
		switch (type) {
		case 0:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Stream Begin %d", ctag, (int)value);
			break;
		case 1:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Stream EOF %d", ctag, (int)value);
			if (r->m_nPauseState == 1)
				r->m_nPauseState = 2;
			break;
		case 2:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Stream Dry %d", ctag, (int)value);
			break;
		case 4:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Stream IsRecorded %d", ctag,
					(int)value);
			break;
		case 6:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Ping %d", ctag, (int)value);
			RTMP_SendControl(r, 0x07, value, 0);
			break;
		case 31:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Stream BufferEmpty %d", ctag,
					(int)value);
			if (!(r->m_link.linkFlags & RTMP_LF_BUFX))
				break;
			if (r->m_nPauseState == 0) {
				r->m_nPauseTime = last_media_time(r);
				RTMP_SendPause(r, true, (int)r->m_nPauseTime);
				r->m_nPauseState = 1;
			} else if (r->m_nPauseState == 2) {
				RTMP_SendPause(r, false, (int)r->m_nPauseTime);
				r->m_nPauseState = 3;
			}
			break;
		case 32:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Stream BufferReady %d", ctag,
					(int)value);
			break;
		default:
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, Stream xx %d", ctag, (int)value);
			break;
		}
	}

	if (type == 0x1A) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, SWFVerification ping received: ", ctag);
		if (packet->m_nBodyLen > 2 && (uint8_t)b[2] > 0x01) {
			RTMP_LogMessage(
			    RTMP_LOG_ERROR,
			    "%s: SWFVerification Type %d request not supported! Patches "
			    "welcome...",
			    ctag, (uint8_t)b[2]);
		} else if (r->m_link.swfSize) {
			RTMP_SendControl(r, 0x1B, 0, 0);
		} else {
			RTMP_LogMessage(RTMP_LOG_ERROR,
					"%s: Ignoring SWFVerification request, use --swfVfy!",
					ctag);
		}
	}
}

void handle_media(RTMPContext *r, const RTMPPacket *packet)
{
	if (!r->m_nMediaChannel)
		r->m_nMediaChannel = packet->m_nChannel;
	if (!r->m_nPauseState)
		r->m_nMediaTime = packet->m_nTime;
}

void handle_aggregate(RTMPContext *r, const RTMPPacket *packet)
{
	const char *b = packet->m_pBody;
	uint32_t len = packet->m_nBodyLen;
	uint32_t pos = 0;
	uint32_t ts = 0;
	while (pos + 11 < len) {
		uint32_t size = AMF_ReadInt24(b + pos + 1);
		if ((uint64_t)pos + 11 + size + 4 > len) {
			RTMP_LogMessage(RTMP_LOG_WARNING, "Stream corrupt?!");
			break;
		}
		uint8_t type = (uint8_t)b[pos];
		if (type == RTMP_PACKET_TYPE_INFO)
			RTMP_HandleMetadata(r, b + pos + 11, size);
		else if (type == RTMP_PACKET_TYPE_AUDIO || type == RTMP_PACKET_TYPE_VIDEO)
			ts = AMF_ReadInt24(b + pos + 4) | ((uint32_t)(uint8_t)b[pos + 7] << 24);
		pos += 11 + size + 4;
	}
	if (!r->m_nPauseState)
		r->m_nMediaTime = ts;
}

} // namespace

int RTMP_ClientPacket(RTMPContext *r, RTMPPacket *packet)
{
	switch (packet->m_nMsgType) {
	case RTMP_PACKET_TYPE_CHUNK_SIZE:
		handle_change_chunk_size(r, packet);
		return 0;
	case RTMP_PACKET_TYPE_BYTES_READ_REPORT:
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, received: bytes read report", tag);
		return 0;
	case RTMP_PACKET_TYPE_CONTROL:
		handle_ctrl(r, packet);
		return 0;
	case RTMP_PACKET_TYPE_SERVER_BW:
		handle_server_bw(r, packet);
		return 0;
	case RTMP_PACKET_TYPE_CLIENT_BW:
		handle_client_bw(r, packet);
		return 0;
	case RTMP_PACKET_TYPE_AUDIO:
	case RTMP_PACKET_TYPE_VIDEO:
		handle_media(r, packet);
		return 1;
	case RTMP_PACKET_TYPE_FLEX_STREAM_SEND:
		RTMP_LogMessage(RTMP_LOG_DEBUG,
				"%s, flex stream send, size %u bytes, not supported, ignoring", tag,
				packet->m_nBodyLen);
		return 0;
	case RTMP_PACKET_TYPE_FLEX_SHARED_OBJECT:
		RTMP_LogMessage(RTMP_LOG_DEBUG,
				"%s, flex shared object, size %u bytes, not supported, ignoring",
				tag, packet->m_nBodyLen);
		return 0;
	case RTMP_PACKET_TYPE_FLEX_MESSAGE:
		RTMP_LogMessage(RTMP_LOG_DEBUG,
				"%s, flex message, size %u bytes, not fully supported", tag,
				packet->m_nBodyLen);
		if (packet->m_nBodyLen < 1)
			return 0;
		return RTMP_HandleInvoke(r, packet->m_pBody + 1, packet->m_nBodyLen - 1) == 1 ? 2
											      : 0;
	case RTMP_PACKET_TYPE_INFO:
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, received: notify %u bytes", tag,
				packet->m_nBodyLen);
		return RTMP_HandleMetadata(r, packet->m_pBody, packet->m_nBodyLen) ? 1 : 0;
	case RTMP_PACKET_TYPE_SHARED_OBJECT:
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, shared object, not supported, ignoring", tag);
		return 0;
	case RTMP_PACKET_TYPE_INVOKE:
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, received: invoke %u bytes", tag,
				packet->m_nBodyLen);
		return RTMP_HandleInvoke(r, packet->m_pBody, packet->m_nBodyLen) == 1 ? 2 : 0;
	case RTMP_PACKET_TYPE_FLASH_VIDEO:
		handle_aggregate(r, packet);
		return 1;
	default:
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, unknown packet type received: 0x%02x", tag,
				packet->m_nMsgType);
		return 0;
	}
}

int RTMP_Write(RTMPContext *r, const char *buf, int size, int streamIdx)
{
	RTMPPacket *pkt = &r->m_writePacket;
	pkt->m_nChannel = 0x04;
	pkt->m_nMsgStream = r->m_link.streamList[streamIdx].streamId;

	int s2 = size;
	while (s2 > 0) {
		if (!pkt->m_nBodyDone && !pkt->m_pBody) {
			if (size < 11)
				return 0; /* a tag header never arrives in pieces */
			if (s2 >= 13 && buf[0] == 'F' && buf[1] == 'L' && buf[2] == 'V') {
				buf += 13;
				s2 -= 13;
			}
			/* What is left cannot hold a tag header: leave it unread. */
			if (s2 < 11)
				return size - s2;
			pkt->m_nMsgType = (uint8_t)*buf++;
			pkt->m_nBodyLen = AMF_ReadInt24(buf);
			buf += 3;
			pkt->m_nTime = AMF_ReadInt24(buf);
			buf += 3;
			pkt->m_nTime |= (uint32_t)(uint8_t)*buf++ << 24;
			buf += 3;
			s2 -= 11;

			bool media = pkt->m_nMsgType == RTMP_PACKET_TYPE_AUDIO ||
				     pkt->m_nMsgType == RTMP_PACKET_TYPE_VIDEO;
			pkt->m_nHeaderKind =
			    ((media && !pkt->m_nTime) || pkt->m_nMsgType == RTMP_PACKET_TYPE_INFO)
				? RTMP_PACKET_SIZE_LARGE
				: RTMP_PACKET_SIZE_MEDIUM;
			if (!RTMPPacket_AllocBody(pkt, pkt->m_nBodyLen)) {
				RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, failed to allocate packet",
						"RTMP_Write");
				return 0;
			}
		}

		uint32_t need = pkt->m_nBodyLen - pkt->m_nBodyDone;
		uint32_t n = (uint32_t)s2 < need ? (uint32_t)s2 : need;
		if (n)
			memcpy(pkt->m_pBody + pkt->m_nBodyDone, buf, n);
		pkt->m_nBodyDone += n;
		buf += n;
		s2 -= (int)n;

		if (pkt->m_nBodyDone == pkt->m_nBodyLen) {
			bool ok = RTMP_SendPacket(r, pkt, false);
			RTMPPacket_FreeBody(pkt);
			pkt->m_nBodyDone = 0;
			if (!ok)
				return -1;
			buf += 4; /* the previous-tag size after the tag */
			s2 -= 4;
			if (s2 < 0)
				break;
		}
	}
	return size + s2;
}
