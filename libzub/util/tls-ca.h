/* The certificate authority bundle that every TLS client of the process trusts.
 *
 * One process-wide setting shared by the HTTPS lookups, the RTMPS transport and any other
 * TLS client, so a test can point all of them at its own authority at once.  Certificate
 * and host name verification are never switched off; only the bundle is configurable. */
#pragma once

#include "c99defs.h"

ZUB_EXTERN_C_BEGIN

/* The system bundle used when nothing else is set. */
#define ZUB_TLS_DEFAULT_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt"

/* The environment variable that overrides the default (read when no path was set). */
#define ZUB_TLS_CA_BUNDLE_ENV "TAVI_CA_BUNDLE"

/* The path of the bundle in force: the last path given to zub_tls_set_ca_bundle, else a
 * non-empty TAVI_CA_BUNDLE from the environment, else the system bundle.  Returns a new
 * text the caller frees with bfree (never null).  Any thread. */
EXPORT char *zub_tls_get_ca_bundle(void);

/* Sets the bundle path (copied); null or "" goes back to the environment or the default.
 * Clients read the setting when they set up a connection, so running transfers keep the
 * bundle they started with.  Any thread. */
EXPORT void zub_tls_set_ca_bundle(const char *path);

ZUB_EXTERN_C_END
