/* The wire format between the FTL kit stand-in and the test ingest (tools/ftl-ingest),
 * over one TCP connection.
 *
 * The client opens with one text line "TAVI-FTL <key>\n" (the key without white space)
 * and the ingest answers "OK\n", or "BADKEY\n" and closes.  Then both sides send frames:
 * a 1-byte kind, a 4-byte big-endian payload length, the payload.
 *   'P' ping (client; an 8-byte stamp, then padding) and 'p' pong (ingest; the stamp back);
 *   'M' media (client): 1 byte media type (0 audio, 1 video), 1 byte end-of-frame flag,
 *       8 bytes big-endian decode time in microseconds, then the unit;
 *   'B' bye (client, empty): the client is leaving. */
#pragma once

#include <stdint.h>

enum {
	FTL_WIRE_PING = 'P',
	FTL_WIRE_PONG = 'p',
	FTL_WIRE_MEDIA = 'M',
	FTL_WIRE_BYE = 'B',
};

#define FTL_WIRE_HEADER_SIZE 5
#define FTL_WIRE_MEDIA_PREFIX 10
/* Frames above this are refused by the ingest. */
#define FTL_WIRE_MAX_PAYLOAD (16 * 1024 * 1024)

static inline void ftl_wire_put32(uint8_t *p, uint32_t v)
{
	p[0] = (uint8_t)(v >> 24);
	p[1] = (uint8_t)(v >> 16);
	p[2] = (uint8_t)(v >> 8);
	p[3] = (uint8_t)v;
}

static inline uint32_t ftl_wire_get32(const uint8_t *p)
{
	return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static inline void ftl_wire_put64(uint8_t *p, uint64_t v)
{
	ftl_wire_put32(p, (uint32_t)(v >> 32));
	ftl_wire_put32(p + 4, (uint32_t)v);
}

static inline uint64_t ftl_wire_get64(const uint8_t *p)
{
	return (uint64_t)ftl_wire_get32(p) << 32 | ftl_wire_get32(p + 4);
}
