/* RTMP URLs: taking a server URL apart, and turning a stream key into a stream name. */
#pragma once

#include "rtmp-textref.h"

ZUB_EXTERN_C_BEGIN

/* Protocol bits: a URL's scheme maps to a combination of them. */
enum rtmp_protocol_bits {
	RTMP_PROTOCOL_RTMP = 0,
	RTMP_FEATURE_HTTP = 0x01,
	RTMP_FEATURE_ENC = 0x02,
	RTMP_FEATURE_SSL = 0x04,
	RTMP_FEATURE_MFP = 0x08,
	RTMP_FEATURE_WRITE = 0x10, /* publishing; never part of a URL */
};

/* Lower-case scheme names indexed by protocol number (0..8; 6 and 7 are ""). */
extern const char *const RTMP_ProtocolNames[9];

/* Splits url (NUL-terminated) into its scheme's protocol number, host, port and app.
 * host and app point into url.  The port is 0 when absent or invalid; a host of 256
 * characters or more leaves host empty; an unknown scheme gives protocol 0.  A URL
 * without "/" after the host has an empty app.  Returns false when "://" is missing or
 * nothing follows it.  Every output is written before any failure. */
bool RTMP_SplitUrl(const char *url, int *protocol, TextRef *host, unsigned int *port, TextRef *app);

/* Turns a stream key or playpath into the stream name sent to the server: an
 * "?...slist=" value is picked out, ".mp4"/".f4v" become an "mp4:" prefix, ".mp3" an
 * "mp3:" prefix, ".flv" is dropped, and "%" followed by two hex digits is decoded.
 * Reads at most playpath->len bytes.  On success out holds a new NUL-terminated text the
 * caller frees with bfree; with a null playpath pointer out is left untouched. */
void RTMP_NormalizePlaypath(const TextRef *playpath, TextRef *out);

ZUB_EXTERN_C_END
