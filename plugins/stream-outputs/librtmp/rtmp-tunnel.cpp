/* RTMPT: the RTMP byte stream carried in HTTP POST requests ("open", "send", "idle",
 * "close") and their responses, over plain TCP or TLS. */
#include "rtmp-internal.h"

#include <util/bmem.h>
#include <util/dstr.h>

#include <poll.h>

#include <cstdio>
#include <cstring>

namespace
{

// Indexes cmd_words, so both must keep the same order.
enum tunnel_cmd { CMD_OPEN, CMD_SEND, CMD_IDLE, CMD_CLOSE };
const char *const cmd_words[] = {"open", "send", "idle", "close"};

enum parse_result { PARSE_INVALID = -1, PARSE_INCOMPLETE = 0, PARSE_DONE = 1 };

// Open, idle and close have no payload of their own and are posted with this one-byte body.
const char zero_byte[1] = {0};
constexpr int close_wait_ms = 2000;

int send_all_raw(RTMPSockBuf *sb, const char *buf, int len)
{
	// One write may take less than it was given, so this repeats until len is reached. Otherwise
	// the failing write's 0 or negative result is returned.
	int total = 0;
	while (total < len) {
		int n = RTMPSockBuf_Write(sb, buf + total, len - total);
		if (n <= 0)
			return n;
		total += n;
	}
	return total;
}

int TunnelPost(RTMPContext *r, tunnel_cmd cmd, const char *body, int len)
{
	char header[512];
	const RTMPLink &l = r->m_link;
	// The path is command, session id, sequence number. The id brings its own leading slash: an
	// open without id asks for /open/1, a later send with id "/abc" for /send/abc/0.
	snprintf(header, sizeof(header),
		 "POST /%s%s/%d HTTP/1.1\r\nHost: %.*s:%d\r\nAccept: */*\r\n"
		 "User-Agent: Shockwave Flash\r\nConnection: Keep-Alive\r\n"
		 "Cache-Control: no-cache\r\nContent-type: application/x-fcs\r\n"
		 "Content-length: %d\r\n\r\n",
		 cmd_words[cmd], r->m_tunnelId.ptr ? r->m_tunnelId.ptr : "", r->m_nTunnelSeq,
		 l.host.len, l.host.ptr ? l.host.ptr : "", l.port, len);
	send_all_raw(&r->m_sock, header, (int)strlen(header));
	// The result covers the body alone, so rtmp_tunnel_write reports payload bytes and not header
	// bytes.
	int rc = send_all_raw(&r->m_sock, body, len);
	r->m_nTunnelSeq++;
	// One more response is owed; parse_response takes the count down again.
	r->m_nTunnelPending++;
	return rc;
}

/* The body length after "Content-Length:": a decimal number from 1 to what the receive
 * buffer can hold, else -1 (a larger one could never arrive whole). */
int content_length(const char *value)
{
	while (*value == ' ' || *value == '\t')
		value++;
	if (*value < '0' || *value > '9')
		return -1;
	long n = 0;
	for (; *value >= '0' && *value <= '9'; value++) {
		n = n * 10 + (*value - '0');
		// Checked at every digit, so a long run of digits cannot overflow n.
		if (n > RTMP_BUFFER_CACHE_SIZE)
			return -1;
	}
	if (*value != '\r' && *value != ' ' && *value != '\t' && *value != '\n')
		return -1;
	return n >= 1 ? (int)n : -1;
}

parse_result parse_response(RTMPContext *r)
{
	RTMPSockBuf *sb = &r->m_sock;
	if (sb->sb_size < 13)
		return PARSE_INCOMPLETE;
	if (strncmp(sb->sb_start, "HTTP/1.1 200 ", 13) != 0)
		return PARSE_INVALID;
	sb->sb_start[sb->sb_size] = '\0'; /* the fill always leaves room for it */
	char *end_of_headers = strstr(sb->sb_start, "\r\n\r\n");
	if (!end_of_headers)
		return PARSE_INCOMPLETE;

	const char *field = astrstri(sb->sb_start + 13, "content-length:");
	if (!field || field > end_of_headers)
		return PARSE_INVALID;
	int length = content_length(field + 15);
	if (length < 0)
		return PARSE_INVALID;
	char *body = end_of_headers + 4;
	int hlen = (int)(body - sb->sb_start);
	// The open response must be there in full, since its body is the session id. Later ones need
	// just their first byte; the rest is handed out as it arrives.
	int need = r->m_tunnelId.len ? 1 : length;
	if (sb->sb_size < hlen + need)
		return PARSE_INCOMPLETE;

	sb->sb_size -= hlen;
	sb->sb_start = body;
	r->m_nTunnelPending--;
	if (!r->m_tunnelId.len) {
		// The id gets a slash in front and loses the last byte of the body: "abc\n" with length 4
		// becomes "/abc", also of length 4, so length + 1 bytes hold it with its NUL.
		char *id = (char *)bmalloc((size_t)length + 1);
		id[0] = '/';
		memcpy(id + 1, body, (size_t)length - 1);
		id[length] = '\0';
		r->m_tunnelId = TextRef{id, length};
		sb->sb_size = 0;
	} else {
		r->m_nTunnelPoll = (uint8_t)body[0];
		// The first body byte is the poll value and not stream data: a length of 101 leaves 100
		// bytes to read, a length of 1 leaves none.
		r->m_nTunnelLeft = length - 1;
		sb->sb_start++;
		sb->sb_size--;
	}
	return PARSE_DONE;
}

/* Fills the buffer; false (after disconnecting unless it timed out) when nothing came. */
bool fill(RTMPContext *r)
{
	if (RTMPSockBuf_Fill(&r->m_sock) >= 1)
		return true;
	if (!r->m_sock.sb_timedout)
		RTMP_Disconnect(r);
	return false;
}

} // namespace

int rtmp_tunnel_write(RTMPContext *r, const char *buf, int len)
{
	return TunnelPost(r, CMD_SEND, buf, len);
}

bool rtmp_tunnel_open(RTMPContext *r)
{
	r->m_nTunnelSeq = 1;
	bfree(r->m_tunnelId.ptr);
	// The empty id is what makes parse_response take the next response as the answer to the open.
	r->m_tunnelId = TextRef{nullptr, 0};
	r->m_sock.sb_size = 0;
	if (TunnelPost(r, CMD_OPEN, zero_byte, 1) < 1)
		return false;
	for (;;) {
		if (RTMPSockBuf_Fill(&r->m_sock) < 1)
			return false;
		parse_result res = parse_response(r);
		if (res == PARSE_INVALID)
			return false;
		if (res == PARSE_DONE)
			break;
	}
	if (!r->m_tunnelId.len)
		return false;
	r->m_nTunnelSeq = 0;
	return true;
}

/* True when the connection has bytes to read within wait_ms. */
static bool readable(RTMPContext *r, int wait_ms)
{
	// poll cannot see bytes that TLS has already decrypted, so the session is asked first.
	if (r->m_sock.sb_tls && rtmp_tls_pending(&r->m_sock))
		return true;
	struct pollfd pfd = {r->m_sock.sb_socket, POLLIN, 0};
	return poll(&pfd, 1, wait_ms) > 0;
}

void rtmp_tunnel_close(RTMPContext *r)
{
	RTMPSockBuf *sb = &r->m_sock;
	TunnelPost(r, CMD_CLOSE, zero_byte, 1);

	/* Collect the responses still owed before the socket closes: closing with them
	 * unread resets the connection, and the server may drop requests it has not yet
	 * handled.  Each wait is bounded. */
	bool incomplete = sb->sb_size == 0;
	// Each round takes one step: drop buffered body bytes, parse the next response, or wait for
	// more input. incomplete forces the wait while the buffer holds just part of a response head.
	while (r->m_nTunnelPending > 0) {
		if (r->m_nTunnelLeft > 0 && sb->sb_size > 0) {
			int skip = sb->sb_size < r->m_nTunnelLeft ? sb->sb_size : r->m_nTunnelLeft;
			sb->sb_start += skip;
			sb->sb_size -= skip;
			r->m_nTunnelLeft -= skip;
			continue;
		}
		if (r->m_nTunnelLeft == 0 && !incomplete) {
			parse_result res = parse_response(r);
			if (res == PARSE_INVALID)
				break;
			incomplete = res == PARSE_INCOMPLETE;
			continue;
		}
		if (!readable(r, close_wait_ms) || RTMPSockBuf_Fill(sb) < 1)
			break;
		incomplete = false;
	}
}

int rtmp_tunnel_read(RTMPContext *r, char *buffer, int n)
{
	RTMPSockBuf *sb = &r->m_sock;
	// For a positive n the result is the full count or 0; a failure midway returns 0 even if some
	// bytes were already copied.
	int orig = n;
	sb->sb_timedout = 0;
	bool incomplete = false;
	while (n > 0) {
		while (r->m_nTunnelLeft == 0) {
			if (!RTMP_IsOpen(r))
				return 0;
			// After a parse that ran short, more input is needed even if 13 or more bytes are
			// buffered.
			if (sb->sb_size < 13 || incomplete) {
				// Stream data arrives just in responses, so when none is owed an idle request has
				// to ask for one.
				if (!r->m_nTunnelPending)
					TunnelPost(r, CMD_IDLE, zero_byte, 1);
				if (!fill(r))
					return 0;
			}
			parse_result res = parse_response(r);
			if (res == PARSE_INVALID) {
				RTMP_LogMessage(RTMP_LOG_DEBUG, "%s, No valid HTTP response found",
						"ReadN");
				RTMP_Disconnect(r);
				return 0;
			}
			incomplete = res == PARSE_INCOMPLETE;
		}
		if (sb->sb_size == 0 && !fill(r))
			return 0;

		int avail = sb->sb_size < r->m_nTunnelLeft ? sb->sb_size : r->m_nTunnelLeft;
		int nread = n < avail ? n : avail;
		memcpy(buffer, sb->sb_start, (size_t)nread);
		sb->sb_start += nread;
		sb->sb_size -= nread;
		r->m_nTunnelLeft -= nread;
		r->m_nBytesIn += nread;
		// Reports the byte count once more than a tenth of the peer bandwidth has come in since
		// the last report: with 2500000, after more than 250000 bytes.
		if (r->m_bSendAcks && r->m_nBytesIn > r->m_nBytesAcked + r->m_nPeerBandwidth / 10) {
			r->m_nBytesAcked = r->m_nBytesIn;
			char ack[RTMP_MAX_HEADER_SIZE + 4];
			RTMPPacket packet = {};
			packet.m_nChannel = 0x02;
			packet.m_nHeaderKind = RTMP_PACKET_SIZE_MEDIUM;
			packet.m_nMsgType = RTMP_PACKET_TYPE_BYTES_READ_REPORT;
			// The space in front of the body is left for the packet header.
			packet.m_pBody = ack + RTMP_MAX_HEADER_SIZE;
			packet.m_nBodyLen = 4;
			AMF_WriteInt32(packet.m_pBody, packet.m_pBody + 4, (uint32_t)r->m_nBytesIn);
			if (!RTMP_SendPacket(r, &packet, false))
				return 0;
		}
		buffer += nread;
		n -= nread;
	}
	return orig - n;
}
