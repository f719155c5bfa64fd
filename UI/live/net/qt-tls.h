/* The program's Qt network stack trusts the same authorities as its libcurl transfers:
 * the bundle of zub_tls_get_ca_bundle(). */
#pragma once

/* Makes the bundle's certificates the only authorities of Qt's default TLS
 * configuration.  False (logged as a warning) when the bundle holds no certificate; the
 * configuration is left as it was then.  Call on the interface thread at start-up, before
 * any Qt network object is made. */
bool InstallLiveCaBundle();
