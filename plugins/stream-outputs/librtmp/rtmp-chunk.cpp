/* The chunk stream: reading chunks into messages, sending messages as chunks, the byte
 * transport underneath, acknowledgements and user-control messages. */
#include "rtmp-internal.h"

#include <util/bmem.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace
{

constexpr uint32_t ext_ts_marker = 0xFFFFFF;
const int header_sizes[4] = {12, 8, 4, 1};

uint32_t be24(const char *p)
{
	return AMF_ReadInt24(p);
}

void put_be24(char *p, uint32_t v)
{
	p[0] = (char)(v >> 16);
	p[1] = (char)(v >> 8);
	p[2] = (char)v;
}

void put_be32(char *p, uint32_t v)
{
	p[0] = (char)(v >> 24);
	p[1] = (char)(v >> 16);
	p[2] = (char)(v >> 8);
	p[3] = (char)v;
}

template <typename T> bool grow_zeroed(T **arr, int32_t old_count, int32_t new_count)
{
	T *p = (T *)brealloc(*arr, sizeof(T) * (size_t)new_count);
	if (!p)
		return false;
	memset(p + old_count, 0, sizeof(T) * (size_t)(new_count - old_count));
	*arr = p;
	return true;
}

bool send_bytes_received(RTMPContext *r)
{
	RTMPPacket packet = {};
	char pbuf[RTMP_MAX_HEADER_SIZE + 4];
	packet.m_nChannel = 0x02;
	packet.m_nHeaderKind = RTMP_PACKET_SIZE_MEDIUM;
	packet.m_nMsgType = RTMP_PACKET_TYPE_BYTES_READ_REPORT;
	packet.m_pBody = pbuf + RTMP_MAX_HEADER_SIZE;
	packet.m_nBodyLen = 4;
	put_be32(packet.m_pBody, (uint32_t)r->m_nBytesIn);
	r->m_nBytesAcked = r->m_nBytesIn;
	return RTMP_SendPacket(r, &packet, false);
}

/* Drops a partial body kept for a chunk stream, with its share of the partial cap. */
void drop_partial(RTMPContext *r, RTMPPacket *stored)
{
	if (!stored || !stored->m_pBody)
		return;
	r->m_nPartialBytes -= stored->m_nBodyLen;
	RTMPPacket_FreeBody(stored);
	stored->m_nBodyDone = 0;
}

void add_method_call(RTMPContext *r, const TextRef *name, int32_t txn)
{
	if (r->m_nCalls % 16 == 0)
		r->m_calls = (RTMPMethodCall *)brealloc(r->m_calls, sizeof(RTMPMethodCall) *
									(size_t)(r->m_nCalls + 16));
	RTMPMethodCall *call = &r->m_calls[r->m_nCalls++];
	call->name = TextRef{textref_dup(name), name->len};
	call->num = txn;
}

/* The command name (and transaction) at the start of a command body, bounded by it. */
bool read_invoke_head(const RTMPPacket *p, TextRef *name, double *txn)
{
	const char *b = p->m_pBody;
	uint32_t len = p->m_nBodyLen;
	if (len < 3 || b[0] != AMF_STRING)
		return false;
	AMF_ReadString(b + 1, name);
	uint32_t after = 3 + (uint32_t)name->len;
	if (after > len)
		return false;
	*txn = 0;
	if (after + 9 <= len && b[after] == AMF_NUMBER)
		*txn = AMF_ReadNumber(b + after + 1);
	return true;
}

/* Makes room in a body being received for its first `need` bytes.  The body grows with
 * the chunks that arrive, doubling, rather than being allocated at the length the peer
 * announces: a peer that announces 16 MB and sends a few bytes costs a few bytes. */
void reserve_body(RTMPPacket *p, uint32_t need)
{
	uint32_t room = p->m_pBody ? p->m_nBodyRoom : 0;
	if (need <= room)
		return;
	uint32_t grown = room > p->m_nBodyLen / 2 ? p->m_nBodyLen : room * 2;
	if (grown < need)
		grown = need;
	char *block = p->m_pBody ? p->m_pBody - RTMP_MAX_HEADER_SIZE : nullptr;
	block = (char *)brealloc(block, (size_t)grown + RTMP_MAX_HEADER_SIZE);
	if (!p->m_pBody)
		memset(block, 0, RTMP_MAX_HEADER_SIZE);
	p->m_pBody = block + RTMP_MAX_HEADER_SIZE;
	p->m_nBodyRoom = grown;
}

} // namespace

bool RTMPPacket_AllocBody(RTMPPacket *p, uint32_t len)
{
	/* The body is written whole before it is sent, so only the header room is cleared.
	 * A received body is not made here: it grows with its chunks (reserve_body). */
	char *block = (char *)bmalloc((size_t)len + RTMP_MAX_HEADER_SIZE);
	memset(block, 0, RTMP_MAX_HEADER_SIZE);
	p->m_pBody = block + RTMP_MAX_HEADER_SIZE;
	p->m_nBodyDone = 0;
	p->m_nBodyRoom = len;
	return true;
}

void RTMPPacket_FreeBody(RTMPPacket *p)
{
	if (p->m_pBody) {
		bfree(p->m_pBody - RTMP_MAX_HEADER_SIZE);
		p->m_pBody = nullptr;
	}
	p->m_nBodyRoom = 0;
}

int RTMPSockBuf_Fill(RTMPSockBuf *sb)
{
	static const char *tag = "RTMPSockBuf_Fill";
	if (sb->sb_size == 0) {
		sb->sb_start = sb->sb_buf;
	} else if (sb->sb_start != sb->sb_buf) {
		/* Unprocessed bytes (a partial tunnel response) move to the front, or the
		 * room behind them runs out and a full buffer reads as a closed peer. */
		memmove(sb->sb_buf, sb->sb_start, (size_t)sb->sb_size);
		sb->sb_start = sb->sb_buf;
	}
	for (;;) {
		int room =
		    (int)sizeof(sb->sb_buf) - 1 - sb->sb_size - (int)(sb->sb_start - sb->sb_buf);
		if (room <= 0) {
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, receive buffer full", tag);
			errno = ENOBUFS;
			return -1;
		}
		char *dst = sb->sb_start + sb->sb_size;
		int got = sb->sb_tls ? rtmp_tls_read(sb, dst, room)
				     : (int)recv(sb->sb_socket, dst, (size_t)room, 0);
		if (got > 0) {
			sb->sb_size += got;
			return got;
		}
		if (got == 0) {
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, remote host closed connection", tag);
			return 0;
		}
		/* A receive time-out shows up here as "would block". */
		int err = (errno == EAGAIN || errno == EWOULDBLOCK) ? RTMP_WSAETIMEDOUT
								    : rtmp_sockerr_last();
		bool quiet = err == RTMP_WSAETIMEDOUT || err == RTMP_EAGAIN;
		RTMP_LogMessage(quiet ? RTMP_LOG_DEBUG : RTMP_LOG_ERROR,
				"%s, recv returned %d. GetSockError(): %d (%s)", tag, got, err,
				rtmp_sockerr_text(err));
		if (err == RTMP_EINTR)
			continue;
		if (quiet) {
			sb->sb_timedout = 1;
			return 0;
		}
		return got;
	}
}

int RTMPSockBuf_Write(RTMPSockBuf *sb, const char *buf, int len)
{
	if (sb->sb_tls)
		return rtmp_tls_write(sb, buf, len);
	return (int)send(sb->sb_socket, buf, (size_t)len, MSG_NOSIGNAL);
}

int RTMP_ReadN(RTMPContext *r, char *buffer, int n)
{
	if (r->m_link.protocol & RTMP_FEATURE_HTTP)
		return rtmp_tunnel_read(r, buffer, n);

	int orig = n;
	r->m_sock.sb_timedout = 0;
	while (n > 0) {
		if (r->m_sock.sb_size == 0) {
			if (!RTMP_IsOpen(r))
				return 0;
			if (RTMPSockBuf_Fill(&r->m_sock) < 1) {
				if (!r->m_sock.sb_timedout)
					RTMP_Disconnect(r);
				return 0;
			}
		}
		int avail = r->m_sock.sb_size;
		int nread = n < avail ? n : avail;
		memcpy(buffer, r->m_sock.sb_start, (size_t)nread);
		r->m_sock.sb_start += nread;
		r->m_sock.sb_size -= nread;
		r->m_nBytesIn += nread;
		if (r->m_bSendAcks && r->m_nBytesIn > r->m_nBytesAcked + r->m_nPeerBandwidth / 10) {
			if (!send_bytes_received(r))
				return 0;
		}
		if (nread == 0) {
			RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, RTMP socket closed by peer", "ReadN");
			RTMP_Disconnect(r);
			break;
		}
		buffer += nread;
		n -= nread;
	}
	return orig - n;
}

bool RTMP_WriteN(RTMPContext *r, const char *buffer, int n)
{
	while (n > 0) {
		int got;
		if (r->m_link.protocol & RTMP_FEATURE_HTTP)
			got = rtmp_tunnel_write(r, buffer, n);
		else if (r->m_bSendHook && r->m_sendHook)
			got = r->m_sendHook(&r->m_sock, buffer, n, r->m_sendHookParam);
		else if (!RTMP_IsOpen(r))
			return false;
		else
			got = RTMPSockBuf_Write(&r->m_sock, buffer, n);

		if (got < 0) {
			int err = rtmp_sockerr_last();
			/* A full socket: its owner decides how long a write may wait for room. */
			if ((err == RTMP_WSAEWOULDBLOCK || err == RTMP_EAGAIN) && r->m_sendStall &&
			    r->m_sendStall(r, r->m_sendStallParam))
				continue;
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, RTMP send error %d (%d bytes)",
					"WriteN", err, n);
			if (err == RTMP_EINTR)
				continue;
			r->m_nLastError = err;
			if (!r->m_bClosing)
				RTMP_Disconnect(r);
			return false;
		}
		if (got == 0)
			break;
		buffer += got;
		n -= got;
	}
	return n == 0;
}

bool RTMP_ReadPacket(RTMPContext *r, RTMPPacket *packet)
{
	static const char *tag = "RTMP_ReadPacket";
	char hbuf[RTMP_MAX_HEADER_SIZE] = {0};
	char *header = hbuf;

	RTMP_LogMessage(RTMP_LOG_DEBUG2, "%s: fd=%d", tag, r->m_sock.sb_socket);
	if (RTMP_ReadN(r, hbuf, 1) != 1) {
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, failed to read RTMP packet header", tag);
		return false;
	}
	packet->m_nHeaderKind = (uint8_t)((hbuf[0] & 0xc0) >> 6);
	packet->m_nChannel = hbuf[0] & 0x3f;
	header++;
	if (packet->m_nChannel == 0) {
		if (RTMP_ReadN(r, header, 1) != 1) {
			RTMP_LogMessage(RTMP_LOG_ERROR,
					"%s, failed to read RTMP packet header 2nd byte", tag);
			return false;
		}
		packet->m_nChannel = (uint8_t)header[0] + 64;
		header++;
	} else if (packet->m_nChannel == 1) {
		if (RTMP_ReadN(r, header, 2) != 2) {
			RTMP_LogMessage(RTMP_LOG_ERROR,
					"%s, failed to read RTMP packet header 3nd byte", tag);
			return false;
		}
		packet->m_nChannel = (uint8_t)header[0] + 256 * (uint8_t)header[1] + 64;
		RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, m_nChannel: %0x", tag, packet->m_nChannel);
		header += 2;
	}

	int32_t ch = packet->m_nChannel;
	if (ch >= r->m_nChannelsIn) {
		int32_t n = ch + 10;
		if (!grow_zeroed(&r->m_lastIn, r->m_nChannelsIn, n) ||
		    !grow_zeroed(&r->m_channelTimes, r->m_nChannelsIn, n)) {
			bfree(r->m_lastIn);
			bfree(r->m_channelTimes);
			r->m_lastIn = nullptr;
			r->m_channelTimes = nullptr;
			r->m_nChannelsIn = 0;
			return false;
		}
		r->m_nChannelsIn = n;
	}

	int nsize = header_sizes[packet->m_nHeaderKind];
	RTMPPacket *stored = r->m_lastIn[ch];
	uint8_t fmt = packet->m_nHeaderKind;
	if (fmt == RTMP_PACKET_SIZE_LARGE) {
		packet->m_bAbsTime = true;
	} else if (stored) {
		RTMPChunk *raw = packet->m_pRawChunk;
		*packet = *stored;
		packet->m_pRawChunk = raw;
		packet->m_nHeaderKind = fmt;
	}
	packet->m_nChannel = ch;

	/* A continuation shares the partial body the chunk stream keeps: on failure the
	 * packet lets go of it (the chunk stream, or a disconnect, frees it), while a body
	 * allocated here stays the caller's with its share of the partial cap returned. */
	char *shared = fmt != RTMP_PACKET_SIZE_LARGE && stored ? stored->m_pBody : nullptr;
	bool allocated = false;
	auto fail = [&]() {
		if (packet->m_pBody && packet->m_pBody == shared)
			packet->m_pBody = nullptr;
		if (allocated && r->m_nPartialBytes >= packet->m_nBodyLen)
			r->m_nPartialBytes -= packet->m_nBodyLen;
		return false;
	};

	nsize--;
	if (nsize > 0 && RTMP_ReadN(r, header, nsize) != nsize) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, failed to read RTMP packet header. type: %x",
				tag, (uint8_t)hbuf[0]);
		return fail();
	}
	int hsize = nsize + (int)(header - hbuf);

	if (nsize >= 6) {
		/* A new length starts a new message: a partial body left on this chunk
		 * stream is abandoned rather than filled with the new message's bytes. */
		if (stored && stored->m_pBody) {
			if (packet->m_pBody == stored->m_pBody)
				packet->m_pBody = nullptr;
			drop_partial(r, stored);
		}
		if (packet->m_pBody)
			RTMPPacket_FreeBody(packet);
		shared = nullptr;
	}
	if (nsize >= 3)
		packet->m_nTime = be24(header);
	if (nsize >= 6) {
		packet->m_nBodyLen = be24(header + 3);
		packet->m_nBodyDone = 0;
	}
	if (nsize >= 7)
		packet->m_nMsgType = (uint8_t)header[6];
	if (nsize == 11) {
		uint32_t id;
		memcpy(&id, header + 7, 4); /* little-endian on the wire, as on this machine */
		packet->m_nMsgStream = (int32_t)id;
	}

	bool extended = packet->m_nTime == ext_ts_marker;
	if (extended) {
		if (RTMP_ReadN(r, header + nsize, 4) != 4) {
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, failed to read extended timestamp",
					tag);
			return fail();
		}
		packet->m_nTime = AMF_ReadInt32(header + nsize);
		hsize += 4;
	}
	RTMP_LogHexBytes(RTMP_LOG_DEBUG2, (const uint8_t *)hbuf, (size_t)hsize);

	if (packet->m_nBodyLen > 0 && !packet->m_pBody) {
		if (r->m_nPartialBytes + packet->m_nBodyLen > RTMP_MAX_PARTIAL_BYTES) {
			RTMP_LogMessage(RTMP_LOG_ERROR, "%s, partial messages exceed %u bytes", tag,
					RTMP_MAX_PARTIAL_BYTES);
			return fail();
		}
		r->m_nPartialBytes += packet->m_nBodyLen;
		allocated = true;
		packet->m_nBodyDone = 0;
		packet->m_nHeaderKind = (uint8_t)((hbuf[0] & 0xc0) >> 6);
	}

	uint32_t to_read = packet->m_nBodyLen - packet->m_nBodyDone;
	uint32_t chunk = to_read < (uint32_t)r->m_nInChunk ? to_read : (uint32_t)r->m_nInChunk;
	if (chunk > 0) {
		reserve_body(packet, packet->m_nBodyDone + chunk);
		if (shared) { /* the chunk stream keeps the moved body */
			shared = stored->m_pBody = packet->m_pBody;
			stored->m_nBodyRoom = packet->m_nBodyRoom;
		}
	}
	if (packet->m_pRawChunk) {
		packet->m_pRawChunk->c_headerSize = hsize;
		memcpy(packet->m_pRawChunk->c_header, hbuf, (size_t)hsize);
		packet->m_pRawChunk->c_chunk = packet->m_pBody + packet->m_nBodyDone;
		packet->m_pRawChunk->c_chunkSize = (int32_t)chunk;
	}
	if (chunk > 0 &&
	    RTMP_ReadN(r, packet->m_pBody + packet->m_nBodyDone, (int)chunk) != (int)chunk) {
		RTMP_LogMessage(RTMP_LOG_ERROR, "%s, failed to read RTMP packet body. len: %u", tag,
				packet->m_nBodyLen);
		return fail();
	}
	RTMP_LogHexBytes(RTMP_LOG_DEBUG2, (const uint8_t *)packet->m_pBody + packet->m_nBodyDone,
			 chunk);
	packet->m_nBodyDone += chunk;

	/* The connection may have ended inside the reads above. */
	if (ch >= r->m_nChannelsIn)
		return fail();
	if (!r->m_lastIn[ch])
		r->m_lastIn[ch] = (RTMPPacket *)bzalloc(sizeof(RTMPPacket));
	stored = r->m_lastIn[ch];
	*stored = *packet;
	if (extended)
		stored->m_nTime = ext_ts_marker;

	if (RTMPPacket_IsReady(packet)) {
		if (!packet->m_bAbsTime)
			packet->m_nTime += (uint32_t)r->m_channelTimes[ch];
		r->m_channelTimes[ch] = (int32_t)packet->m_nTime;
		r->m_nPartialBytes -= packet->m_nBodyLen;
		stored->m_pBody = nullptr;
		stored->m_nBodyDone = 0;
		stored->m_bAbsTime = false;
	} else {
		packet->m_pBody = nullptr;
	}
	return true;
}

bool RTMP_SendPacket(RTMPContext *r, RTMPPacket *packet, bool queue)
{
	/* Nothing goes out on a closed connection, and a closed connection owns no channel
	 * table: the disconnect that closed it freed the table, and nothing would free one
	 * grown now. */
	if (!RTMP_IsOpen(r))
		return false;
	int32_t ch = packet->m_nChannel;
	if (ch >= r->m_nChannelsOut) {
		int32_t n = ch + 10;
		if (!grow_zeroed(&r->m_lastOut, r->m_nChannelsOut, n)) {
			bfree(r->m_lastOut);
			r->m_lastOut = nullptr;
			r->m_nChannelsOut = 0;
			return false;
		}
		r->m_nChannelsOut = n;
	}

	const RTMPPacket *prev = r->m_lastOut[ch];
	uint32_t last = 0;
	if (prev && packet->m_nHeaderKind != RTMP_PACKET_SIZE_LARGE) {
		if (prev->m_nBodyLen == packet->m_nBodyLen &&
		    prev->m_nMsgType == packet->m_nMsgType &&
		    packet->m_nHeaderKind == RTMP_PACKET_SIZE_MEDIUM)
			packet->m_nHeaderKind = RTMP_PACKET_SIZE_SMALL;
		if (prev->m_nTime == packet->m_nTime &&
		    packet->m_nHeaderKind == RTMP_PACKET_SIZE_SMALL)
			packet->m_nHeaderKind = RTMP_PACKET_SIZE_MINIMUM;
		last = prev->m_nTime;
	}
	if (packet->m_nHeaderKind > 3) {
		RTMP_LogMessage(RTMP_LOG_ERROR,
				"sanity failed!! trying to send header of type: 0x%02x.",
				packet->m_nHeaderKind);
		return false;
	}

	int fmt = packet->m_nHeaderKind;
	int nsize = header_sizes[fmt];
	int cs_bytes = ch >= 320 ? 2 : ch >= 64 ? 1 : 0;
	uint32_t t = packet->m_nTime - last;
	bool ext = fmt < 3 && t >= ext_ts_marker;
	int hsize = nsize + cs_bytes + (ext ? 4 : 0);

	char local[RTMP_MAX_HEADER_SIZE];
	char *header =
	    packet->m_pBody ? packet->m_pBody - hsize : local + RTMP_MAX_HEADER_SIZE - hsize;
	char *hptr = header;

	char c = (char)(fmt << 6);
	if (cs_bytes == 0)
		c |= (char)ch;
	else if (cs_bytes == 2)
		c |= 1;
	*hptr++ = c;
	if (cs_bytes) {
		int tmp = ch - 64;
		*hptr++ = (char)(tmp & 0xff);
		if (cs_bytes == 2)
			*hptr++ = (char)(tmp >> 8);
	}
	if (nsize > 1) {
		put_be24(hptr, ext ? ext_ts_marker : t);
		hptr += 3;
	}
	if (nsize > 4) {
		put_be24(hptr, packet->m_nBodyLen);
		hptr += 3;
		*hptr++ = (char)packet->m_nMsgType;
	}
	if (nsize > 8) {
		uint32_t id = (uint32_t)packet->m_nMsgStream;
		memcpy(hptr, &id, 4);
		hptr += 4;
	}
	if (ext) {
		put_be32(hptr, t);
		hptr += 4;
	}

	RTMP_LogMessage(RTMP_LOG_DEBUG2, "%s: fd=%d, size=%d", "RTMP_SendPacket",
			r->m_sock.sb_socket, packet->m_nBodyLen);

	uint32_t chunk_size = (uint32_t)r->m_nOutChunk;
	uint32_t left = packet->m_nBodyLen;
	char *buffer = packet->m_pBody;
	bool tunnel = (r->m_link.protocol & RTMP_FEATURE_HTTP) != 0;

	char *gather = nullptr;
	char *gpos = nullptr;
	if (tunnel && left > chunk_size) {
		uint32_t chunks = (left + chunk_size - 1) / chunk_size;
		gather = (char *)bmalloc((size_t)chunks * (cs_bytes + 1 + (ext ? 4 : 0)) + left +
					 (size_t)hsize);
		gpos = gather;
	}

	/* Chunks go out one write each, or into the gathering buffer for the tunnel. */
	auto emit = [&](const char *bytes, int n) {
		if (!gather)
			return RTMP_WriteN(r, bytes, n);
		memcpy(gpos, bytes, (size_t)n);
		gpos += n;
		return true;
	};

	uint32_t n = left < chunk_size ? left : chunk_size;
	if (!emit(header, hsize + (int)n)) {
		bfree(gather);
		return false;
	}
	left -= n;
	buffer += n;
	while (left > 0) {
		/* A continuation chunk: a format-3 basic header written over the body bytes
		 * just sent, which are put back afterwards so the body stays intact.  After an
		 * extended timestamp it repeats it, as a reader of the chunk stream expects. */
		int size = 1 + cs_bytes + (ext ? 4 : 0);
		char *cont = buffer - size;
		char saved[7];
		memcpy(saved, cont, (size_t)size);
		cont[0] = (char)(0xc0 | (cs_bytes == 0 ? ch : cs_bytes == 2 ? 1 : 0));
		if (cs_bytes) {
			int tmp = ch - 64;
			cont[1] = (char)(tmp & 0xff);
			if (cs_bytes == 2)
				cont[2] = (char)(tmp >> 8);
		}
		if (ext)
			put_be32(cont + 1 + cs_bytes, t);
		n = left < chunk_size ? left : chunk_size;
		bool ok = emit(cont, size + (int)n);
		/* A failed write disconnects, and a disconnect frees the context's own
		 * write packet, which may be this one: a freed body is not touched. */
		if (ok || packet->m_pBody)
			memcpy(cont, saved, (size_t)size);
		if (!ok) {
			bfree(gather);
			return false;
		}
		left -= n;
		buffer += n;
	}
	if (gather) {
		bool ok = RTMP_WriteN(r, gather, (int)(gpos - gather));
		bfree(gather);
		if (!ok)
			return false;
	}

	if (packet->m_nMsgType == RTMP_PACKET_TYPE_INVOKE && packet->m_pBody) {
		TextRef method;
		double txn;
		if (read_invoke_head(packet, &method, &txn)) {
			char *name = textref_dup(&method);
			RTMP_LogMessage(RTMP_LOG_DEBUG, "Invoking %s", name);
			bfree(name);
			if (queue)
				add_method_call(r, &method, (int32_t)txn);
		}
	}

	if (!r->m_lastOut[ch])
		r->m_lastOut[ch] = (RTMPPacket *)bzalloc(sizeof(RTMPPacket));
	*r->m_lastOut[ch] = *packet;
	r->m_lastOut[ch]->m_pBody = nullptr;
	return true;
}

bool RTMP_SendControl(RTMPContext *r, int16_t type, uint32_t value, uint32_t value2)
{
	RTMP_LogMessage(RTMP_LOG_DEBUG, "sending ctrl. type: 0x%04x", (unsigned)(uint16_t)type);
	char pbuf[RTMP_MAX_HEADER_SIZE + 44];
	RTMPPacket packet = {};
	packet.m_nChannel = 0x02;
	packet.m_nHeaderKind = RTMP_PACKET_SIZE_MEDIUM;
	packet.m_nMsgType = RTMP_PACKET_TYPE_CONTROL;
	packet.m_pBody = pbuf + RTMP_MAX_HEADER_SIZE;

	uint32_t size;
	switch (type) {
	case 0x03:
		size = 10;
		break;
	case 0x1A:
		size = 3;
		break;
	case 0x1B:
		size = 44;
		break;
	default:
		size = 6;
		break;
	}
	packet.m_nBodyLen = size;
	char *buf = packet.m_pBody;
	buf[0] = (char)((uint16_t)type >> 8);
	buf[1] = (char)type;
	if (type == 0x1B) {
		memcpy(buf + 2, r->m_link.swfVerifyResponse, 42);
		RTMP_LogMessage(RTMP_LOG_DEBUG, "Sending SWFVerification response: ");
		RTMP_LogHexDump(RTMP_LOG_DEBUG, (const uint8_t *)buf + 2, 42);
	} else if (type == 0x1A) {
		buf[2] = (char)(value & 0xff);
	} else {
		put_be32(buf + 2, value);
		if (size > 6)
			put_be32(buf + 6, value2);
	}
	return RTMP_SendPacket(r, &packet, false);
}
