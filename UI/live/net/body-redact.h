/* Reply bodies as log lines may quote them: the values of the service's secret members
 * ("sessionid", "token", "accessToken", and the push address query's "pushUrl",
 * "dynamic_key", "dynamic_key_appid", the full-time room's "rtmp_pub_link") masked
 * through zub_redact_json_values.  Every
 * live-client log line that quotes a body goes through here, so a new secret member is
 * added in one place.  Any thread. */
#pragma once

#include <string>

std::string RedactBodyForLog(const std::string &body);

/* A URL as log lines may quote it: every query value (session ids, stream names, keys)
 * and an RTMP stream path masked through zub_redact_url. */
std::string RedactUrlForLog(const std::string &url);

/* A bare secret (a channel key, a token) as log lines may quote it: "***", or empty when
 * there is none, so a line still tells whether one came. */
std::string RedactSecretForLog(const std::string &secret);
