/* Pieces of the RTMP client shared between its files: command senders, the handshake,
 * the transport variants and small helpers. */
#pragma once

#include "rtmp.h"
#include "rtmp-log.h"
#include "rtmp-sockerr.h"

/* Command senders (each builds an AMF body and sends it; false when it does not fit or
 * the send fails). */
bool rtmp_send_connect(RTMPContext *r, RTMPPacket *cp);
bool rtmp_send_chunk_size(RTMPContext *r);
bool rtmp_send_create_stream(RTMPContext *r);
bool rtmp_send_fcunpublish(RTMPContext *r, int streamIdx);
bool rtmp_send_release_stream(RTMPContext *r, int streamIdx);
bool rtmp_send_fcpublish(RTMPContext *r, int streamIdx);
bool rtmp_send_publish(RTMPContext *r, int streamIdx);
bool rtmp_send_secure_token_response(RTMPContext *r, const TextRef &token);
/* Commands of played streams. */
bool rtmp_send_usher_token(RTMPContext *r);
bool rtmp_send_fcsubscribe(RTMPContext *r, const TextRef &path);
bool rtmp_send_playlist(RTMPContext *r, int streamIdx);
/* name, txn, null[, value]: the answers to _onbwcheck, ping and the bandwidth check. */
bool rtmp_send_named_reply(RTMPContext *r, const TextRef &name, double txn, int format,
			   const double *value, uint32_t timestamp);
bool rtmp_send_delete_stream(RTMPContext *r, double streamId);

/* The RTMP handshake over a connected socket (plain or digest variant). */
bool rtmp_handshake(RTMPContext *r);

/* Transports (rtmp-transport.cpp): the TLS context of the record, the TLS session of a
 * connection, and the HTTP tunnel.  Each returns false after logging what failed. */
void rtmp_tls_context_create(RTMPContext *r);
bool rtmp_tls_connect(RTMPContext *r);
void rtmp_tls_close(RTMPContext *r);
int rtmp_tls_read(RTMPSockBuf *sb, char *buf, int len);
int rtmp_tls_write(RTMPSockBuf *sb, const char *buf, int len);
/* True when the TLS session holds decrypted bytes not yet read. */
bool rtmp_tls_pending(RTMPSockBuf *sb);
bool rtmp_tunnel_open(RTMPContext *r);
void rtmp_tunnel_close(RTMPContext *r);
/* Posts bytes through the tunnel; bytes taken or -1. */
int rtmp_tunnel_write(RTMPContext *r, const char *buf, int len);
/* Reads n bytes through the tunnel, as ReadN does for plain connections. */
int rtmp_tunnel_read(RTMPContext *r, char *buf, int n);

/* Releases the method-call queue entry at index; frees its name when free_name. */
void rtmp_remove_method_call(RTMPContext *r, int index, bool free_name);

/* A new NUL-terminated copy (bmalloc) of a counted text. */
char *textref_dup(const TextRef *t);
/* A TextRef owning a new copy of s (bmalloc). */
TextRef textref_strdup(const char *s);

/* The redacted form of a URL held in a TextRef, for log lines (bfree). */
char *rtmp_redact(const TextRef *url);

/* Message timestamps: milliseconds of the monotonic clock, 32-bit. */
uint32_t rtmp_uptime_ms(void);

/* Handshake types 8 and 9: the block ciphers and the signature transform. */
void rtmp_xtea_encrypt(uint32_t v[2], const uint32_t key[4]);
void rtmp_blowfish_encrypt(uint32_t v[2], const uint8_t *key, size_t key_len);
void XteaSignatureBlock(const uint8_t in[8], uint8_t out[8], int keyIndex);
void BlowfishSignatureBlock(const uint8_t in[8], uint8_t out[8], int keyIndex);
/* Transforms a 32-byte signature in place as four blocks, each with the key index
 * digest_key[8 * i] % 15; type 8 uses XTEA, 9 Blowfish. */
void rtmp_transform_signature(uint8_t sig[32], const uint8_t digest_key[32], uint8_t type);
