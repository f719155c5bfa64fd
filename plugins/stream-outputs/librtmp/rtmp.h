/* The RTMP publishing client: the connection record, its link parameters, messages,
 * and the operations that connect, publish, frame messages and disconnect.
 *
 * One RTMPContext serves one stream output for its whole life.  A context is used by one
 * thread at a time (the output's connect thread, then its send thread); only
 * RTMPSockBuf_Write may run on another thread (the output's socket thread) while the
 * send thread hands bytes over through the send hook.  Failures are reported by a false
 * or negative result and, for the socket layer, by m_nLastError (Winsock-style numbers,
 * see rtmp-sockerr.h). */
#pragma once

#include "amf.h"
#include "rtmp-textref.h"
#include "rtmp-url.h"

#include <sys/socket.h>

ZUB_EXTERN_C_BEGIN

#define RTMP_MAX_STREAMS 8
#define RTMP_BUFFER_CACHE_SIZE (16 * 1024)
/* Room kept in front of every message body for the largest chunk header. */
#define RTMP_MAX_HEADER_SIZE 18

#define RTMP_DEFAULT_CHUNKSIZE 128
#define RTMP_DEFAULT_WINDOW 2500000
#define RTMP_DEFAULT_PORT 1935

/* Chunk message header formats. */
enum rtmp_header_format {
	RTMP_PACKET_SIZE_LARGE = 0,
	RTMP_PACKET_SIZE_MEDIUM = 1,
	RTMP_PACKET_SIZE_SMALL = 2,
	RTMP_PACKET_SIZE_MINIMUM = 3,
};

/* Message type ids. */
enum rtmp_message_type {
	RTMP_PACKET_TYPE_CHUNK_SIZE = 0x01,
	RTMP_PACKET_TYPE_BYTES_READ_REPORT = 0x03,
	RTMP_PACKET_TYPE_CONTROL = 0x04,
	RTMP_PACKET_TYPE_SERVER_BW = 0x05,
	RTMP_PACKET_TYPE_CLIENT_BW = 0x06,
	RTMP_PACKET_TYPE_AUDIO = 0x08,
	RTMP_PACKET_TYPE_VIDEO = 0x09,
	RTMP_PACKET_TYPE_FLEX_STREAM_SEND = 0x0F,
	RTMP_PACKET_TYPE_FLEX_SHARED_OBJECT = 0x10,
	RTMP_PACKET_TYPE_FLEX_MESSAGE = 0x11,
	RTMP_PACKET_TYPE_INFO = 0x12,
	RTMP_PACKET_TYPE_SHARED_OBJECT = 0x13,
	RTMP_PACKET_TYPE_INVOKE = 0x14,
	RTMP_PACKET_TYPE_FLASH_VIDEO = 0x16,
};

/* linkFlags bits. */
enum rtmp_link_flags {
	RTMP_LF_AUTH = 0x0001,
	RTMP_LF_LIVE = 0x0002,
	RTMP_LF_SWFV = 0x0004,
	RTMP_LF_PLST = 0x0008,
	RTMP_LF_BUFX = 0x0010,
	RTMP_LF_FTCU = 0x0020,
};

/* pubFlags bits: the publisher authentication state of one connect attempt. */
enum rtmp_pub_flags {
	RTMP_PUB_NAME = 0x0001,
	RTMP_PUB_RESP = 0x0002,
	RTMP_PUB_ALLOC = 0x0004,
	RTMP_PUB_CLEAN = 0x0008,
	RTMP_PUB_CLATE = 0x0010,
};

/* One message being read or sent. */
typedef struct RTMPPacket {
	uint8_t m_nHeaderKind;
	uint8_t m_nMsgType;
	uint8_t m_bAbsTime;
	int32_t m_nChannel;
	uint32_t m_nTime;
	int32_t m_nMsgStream;
	uint32_t m_nBodyLen;
	uint32_t m_nBodyDone;
	uint32_t m_nBodyRoom; /* bytes m_pBody holds: a received body grows as chunks arrive */
	struct RTMPChunk *m_pRawChunk;
	char *m_pBody; /* RTMP_MAX_HEADER_SIZE bytes of room precede it */
} RTMPPacket;

/* Receives a copy of each raw chunk header read, with the chunk body's place. */
typedef struct RTMPChunk {
	int32_t c_headerSize;
	int32_t c_chunkSize;
	char *c_chunk;
	char c_header[RTMP_MAX_HEADER_SIZE];
} RTMPChunk;

#define RTMPPacket_IsReady(p) ((p)->m_pBody && (p)->m_nBodyDone == (p)->m_nBodyLen)

struct rtmp_tls_conn;

/* The connection: socket, unprocessed received bytes, and the TLS session if any. */
typedef struct RTMPSockBuf {
	int sb_socket; /* -1 when closed */
	int32_t sb_size;
	char *sb_start;
	char sb_buf[RTMP_BUFFER_CACHE_SIZE];
	int32_t sb_timedout;
	struct rtmp_tls_conn *sb_tls;
} RTMPSockBuf;

typedef struct RTMPMethodCall {
	TextRef name; /* owned, NUL-terminated */
	int32_t num;
} RTMPMethodCall;

typedef struct RTMPStreamEntry {
	int32_t streamId; /* -1 until createStream answers, 0 once deleted */
	TextRef playpath; /* owned */
} RTMPStreamEntry;

/* Called while the connect command object is encoded (publishing); may append named
 * values and returns the new position, or null when they do not fit. */
typedef char *(*rtmp_connect_hook_t)(char *pos, char *end);

typedef struct RTMPLink {
	RTMPStreamEntry streamList[RTMP_MAX_STREAMS];
	int32_t streamCount;
	int32_t nextStream;
	int32_t activeStreams;

	TextRef host;
	TextRef socksHost;
	rtmp_connect_hook_t connectHook;
	TextRef tcUrl;
	TextRef swfUrl;
	TextRef pageUrl;
	TextRef app;
	TextRef auth;
	TextRef flashVer;
	TextRef subscribePath;
	TextRef usherToken;
	TextRef token;
	TextRef pubUser;
	TextRef pubPasswd;
	AMFObj extraArgs;
	int32_t extraDepth;

	int32_t seekTime;
	int32_t stopTime;
	int32_t linkFlags;
	int32_t swfAge;
	int32_t protocol;
	int32_t timeout; /* seconds; 0 = receives wait without a time-out */
	int32_t pubFlags;

	uint16_t socksPort;
	uint16_t port;

	uint32_t swfSize;
	uint8_t swfHash[32];
	uint8_t swfVerifyResponse[42];

	/* Reconnects made by publisher authentication in this connect attempt (the owner
	 * zeroes the link before each attempt). */
	int32_t authReconnects;
} RTMPLink;

/* State of played streams; kept so a disconnect leaves nothing behind. */
typedef struct RTMPReadState {
	char *buf; /* owned when flags has RTMP_READ_HEADER */
	uint32_t bufLen;
	uint8_t dataType; /* 0x01 video seen, 0x04 audio seen */
	uint8_t flags;
	int8_t status;
	uint32_t timestamp;
	uint32_t nIgnoredFrameCounter;
	uint32_t nIgnoredFlvFrameCounter;
} RTMPReadState;

#define RTMP_READ_HEADER 0x01
#define RTMP_READ_SEEKING 0x20

typedef int (*rtmp_send_hook_t)(RTMPSockBuf *sb, const char *data, int len, void *param);
/* Called by RTMP_WriteN when the socket took no byte (its send time-out passed, or a
 * non-blocking socket would block): true to try again, false to give the write up. */
typedef bool (*rtmp_send_stall_t)(struct RTMPContext *r, void *param);

typedef struct RTMPContext {
	int32_t m_nInChunk;
	int32_t m_nOutChunk;
	int32_t m_nBwChecks;
	int32_t m_nBytesIn;
	int32_t m_nBytesAcked;
	int32_t m_nBufferMs;
	int32_t m_nStreamId;
	int32_t m_nMediaChannel;
	uint32_t m_nMediaTime;
	uint32_t m_nPauseTime;
	int32_t m_nPauseState;
	int32_t m_nServerWindow;
	int32_t m_nPeerBandwidth;
	uint8_t m_nPeerLimitType;
	uint8_t m_bStreamActive;
	uint8_t m_bForceEncoding;
	uint8_t m_bSendAcks;
	uint8_t m_bNagle;
	uint8_t m_bSendHook;
	void *m_sendHookParam;
	rtmp_send_hook_t m_sendHook;
	struct sockaddr_storage m_bindAddr;
	int32_t m_nBindAddrLen;
	uint8_t m_bAnnounceChunk;

	int32_t m_nInvokes;
	int32_t m_nCalls;
	RTMPMethodCall *m_calls;

	int32_t m_nChannelsIn;
	int32_t m_nChannelsOut;
	RTMPPacket **m_lastIn;
	RTMPPacket **m_lastOut;
	int32_t *m_channelTimes;

	double m_audioCodecs;
	double m_videoCodecs;
	double m_objectEncoding;
	double m_duration;

	int32_t m_nTunnelSeq;
	int32_t m_nTunnelPoll;
	int32_t m_nTunnelLeft;
	int32_t m_nTunnelPending;
	TextRef m_tunnelId;

	RTMPReadState m_read;
	RTMPPacket m_writePacket;
	RTMPSockBuf m_sock;
	RTMPLink m_link;

	int32_t m_nConnectMs;
	int32_t m_nLastError;
	void *m_tls;

	/* Bytes of partial incoming bodies currently held across chunk streams. */
	uint32_t m_nPartialBytes;
	/* A disconnect is running: its own failed sends must not start another. */
	uint8_t m_bClosing;
	/* Asked whenever a write finds the socket full; without it such a write fails. */
	rtmp_send_stall_t m_sendStall;
	void *m_sendStallParam;
} RTMPContext;

/* Cap on partial incoming message bodies held at once, over every chunk stream. */
#define RTMP_MAX_PARTIAL_BYTES (32u * 1024u * 1024u)
/* Publisher authentication reconnects at most this often per connect attempt. */
#define RTMP_MAX_AUTH_RECONNECTS 2

/* ---- Setup, connect and disconnect ---- */

/* Zero-fills the record, marks the socket closed, applies the defaults and creates the
 * TLS context.  Once per output instance; RTMP_TLS_Release undoes the TLS part. */
void RTMP_InitContext(RTMPContext *r);
/* Applies the defaults (chunk sizes, windows, codecs, timeout 30 s ...) and nothing else. */
void RTMP_ResetDefaults(RTMPContext *r);
/* Splits url into the link (protocol, host, port, app, tcUrl).  url must stay valid
 * for the context's life.  False when the URL cannot be split. */
bool RTMP_ApplyUrl(RTMPContext *r, const char *url);
void RTMP_SetPublishMode(RTMPContext *r);
/* Adds a stream entry from a stream key (normalised, owned by the entry). */
void RTMP_AddStreamPath(RTMPContext *r, const TextRef *key);
/* Resolves, connects TCP, then TLS/tunnel, handshake and the connect command.  cp is a
 * prepared connect message or null.  False with m_nLastError set on failure. */
bool RTMP_Connect(RTMPContext *r, RTMPPacket *cp);
bool RTMP_Connect0(RTMPContext *r, const struct sockaddr *addr, socklen_t addrlen);
bool RTMP_Connect1(RTMPContext *r, RTMPPacket *cp);
/* Processes server messages until the stream publishes; false when the connection ends
 * first. */
bool RTMP_OpenStream(RTMPContext *r, int seekTime);
bool RTMP_IsOpen(const RTMPContext *r);
/* Ends the streams, closes the connection and releases every per-connection state. */
void RTMP_Disconnect(RTMPContext *r);
/* Shuts the context's socket down, if it has one, so that a connect attempt blocked on it
 * ends; any thread may call it while another connects.  It never touches a socket number
 * the context has already given up. */
void RTMP_ShutdownSocket(RTMPContext *r);
/* Frees what the link owns and a publishing disconnect keeps for the next connect: the
 * stream entries' playpaths and the texts that authentication extended.  Call before the
 * link is cleared for a new attempt and when the context goes; not while connected. */
void RTMP_FreeLink(RTMPContext *r);
void RTMP_TLS_Release(RTMPContext *r);

/* Sets the CA bundle file (PEM) that TLS contexts created from now on trust; process-wide,
 * default "/etc/ssl/certs/ca-certificates.crt".  Null restores the default.  Call before
 * outputs are created; not synchronised with RTMP_InitContext on other threads. */
void RTMP_TLS_SetCABundle(const char *path);
/* Loads the CA bundle into the context's TLS configuration.  Without a usable bundle it
 * logs an error and keeps no chain: every rtmps connect then fails with -0x7680. */
void RTMP_TLS_LoadCerts(RTMPContext *r);

/* Resolves host:port to the first IPv4 address (else IPv6) whose length equals
 * required_len (any when 0).  0 on success, else the Winsock-style error (11001, 11004,
 * ...). */
int RTMP_ResolveAddress(const TextRef *host, int port, struct sockaddr_storage *addr,
			socklen_t *addrlen, socklen_t required_len);

/* ---- Chunk stream ---- */

bool RTMP_ReadPacket(RTMPContext *r, RTMPPacket *packet);
bool RTMP_SendPacket(RTMPContext *r, RTMPPacket *packet, bool queue);
/* 0, 1 for media and metadata, 2 when a command ended the stream. */
int RTMP_ClientPacket(RTMPContext *r, RTMPPacket *packet);
/* Turns FLV bytes into messages on chunk stream 4 for stream entry streamIdx.  Bytes
 * consumed; 0 when fewer than 11 were given with no tag pending; -1 on a failed send. */
int RTMP_Write(RTMPContext *r, const char *buf, int size, int streamIdx);
bool RTMP_SendControl(RTMPContext *r, int16_t type, uint32_t value, uint32_t value2);
int RTMP_ReadN(RTMPContext *r, char *buffer, int n);
bool RTMP_WriteN(RTMPContext *r, const char *buffer, int n);
int RTMPSockBuf_Fill(RTMPSockBuf *sb);
int RTMPSockBuf_Write(RTMPSockBuf *sb, const char *buf, int len);
/* A body of len bytes with cleared header room in front (the body itself is not
 * cleared: it is written whole before it is used); false when it cannot be allocated. */
bool RTMPPacket_AllocBody(RTMPPacket *p, uint32_t len);
void RTMPPacket_FreeBody(RTMPPacket *p);

/* ---- Commands ---- */

int RTMP_HandleInvoke(RTMPContext *r, const char *body, uint32_t len);
bool RTMP_HandleMetadata(RTMPContext *r, const char *body, uint32_t len);
bool RTMP_SendPause(RTMPContext *r, bool doPause, int iTime);
/* 1 when the link was rewritten for an authenticated reconnect, else 0. */
int RTMP_PublisherAuth(RTMPContext *r, const TextRef *description);
/* Decrypts a hex secure token in place with key; text->len becomes half. */
void DecryptSecureToken(const TextRef *key, TextRef *text);

ZUB_EXTERN_C_END
