/* The ingest lookups of the common service: for Twitch, YouNow, Nimo TV, SHOWROOM and
 * Dacast the server (and for some the key and credentials) is asked of the streaming
 * service over HTTPS when an output wants it.
 *
 * Threads: the lookups block the calling thread (a service getter).  Twitch and Dacast
 * state is locked; YouNow, Nimo TV and SHOWROOM state is not, so each of those lookups
 * must not run on two threads at once.  Init and free belong to module load and unload.
 * Every failure is logged as a warning and answered with the fallback named below. */
#pragma once

#include <cstddef>

/* Module load: empty lists and flags.  Module unload: joins the fetches, frees all. */
void lookups_init(void);
void lookups_free(void);

/* --- Twitch -------------------------------------------------------------------------- */

/* Starts the ingest list fetch once per run and waits up to seconds (in 10 ms polls) for
 * a usable list, unless one was already loaded.  A failed fetch is not repeated. */
void twitch_ingests_refresh(int seconds);

/* Call the three below between lock and unlock.  An index past the end gives nulls. */
void twitch_ingests_lock(void);
void twitch_ingests_unlock(void);
size_t twitch_ingest_count(void);
struct twitch_ingest_ref {
	const char *name;
	const char *url;
};
struct twitch_ingest_ref twitch_ingest(size_t i);

/* --- YouNow, Nimo TV, SHOWROOM --------------------------------------------------------- */

/* The ingest for the part of key before its first "_", asked at server; server itself on
 * any failure.  Valid until the next call. */
const char *younow_get_ingest(const char *server, const char *key);

/* The ingest for key, cached for 2 s of wall-clock time; null on failure (a cached ingest
 * stays for later calls).  Valid until the next call. */
const char *nimotv_get_ingest(const char *key);

struct showroom_ingest {
	const char *url;
	const char *key;
};
/* The ingest URL and key for key, asked at server and cached per key for 10 s; both ""
 * on failure.  Valid until the next successful lookup for key or module unload. */
struct showroom_ingest showroom_get_ingest(const char *server, const char *key);

/* --- Dacast -------------------------------------------------------------------------- */

/* Fetches the ingest for key from server in the background and waits up to 3 s. */
void dacast_ingest_load(const char *server, const char *key);

struct dacast_ingest {
	const char *url;
	const char *username;
	const char *password;
	const char *streamkey;
};
/* The ingest last loaded for key (members null after a failed parse), or the invalid
 * ingest (placeholder URL, key "fake_key", empty credentials) when none was loaded.
 * Pointers stay valid until the next load for key or module unload. */
struct dacast_ingest dacast_ingest_get(const char *key);
