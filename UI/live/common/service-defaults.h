/* Defaults of the live service shared by the live client and the updater (which does not
 * link the client's network library): each is overridden by its setting. */
#pragma once

/* The API host of the live service (setting TAVI_LIVE_API_HOST). */
inline constexpr char kDefaultServiceApiHost[] = "api.tavi.test";
/* The https origin of the service's web pages (setting TAVI_LIVE_WEB_ORIGIN). */
inline constexpr char kDefaultServiceWebOrigin[] = "https://www.tavi.test";
