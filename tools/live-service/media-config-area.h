/* The stand-in's media configuration endpoint: a POST to "/zub/media/config" that no
 * script answers gets the service's offer of clarity levels, sizes, rates and bitrates:
 *   {"ec":0,"em":"","data":{"config":"<text>"}}
 * where the text (a JSON document of its own) holds "enc_cfg" with two levels (title
 * "高清", clarity_level 2: 1280x720 "720P", frame rates 20 and 25, bitrate 1500; title
 * "超清", clarity_level 3: 1920x1080 "1080P", frame rates 25 and 30, bitrate 3500),
 * "default" [2], "selected" [2] and "switch_gift_tray" 1.  The two named levels are the
 * ones the studio's clarity buttons expect besides their own "标清" (level 1), so the
 * buttons read "高清", "超清", "标清".  Tests script other answers.  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <string>

namespace live_service
{

constexpr const char *media_config_path = "/zub/media/config";

/* True with r set when method and path are the media configuration's. */
bool answer_media_config(const std::string &method, const std::string &path, Reply &r);

} // namespace live_service
