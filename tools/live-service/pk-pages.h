/* The battle pages of the stand-in's web origin: the battle rule page and a star-battle
 * activity page with a page after it, answered to GETs as HTML.  The activity page links
 * to the next page (same origin, with a query and no session) and to a page of the API
 * host (another origin), so a test can click both. */
#pragma once

#include "reply-script.h"

#include <string>

namespace live_service
{

constexpr const char *pk_rule_path = "/fep/tavi/fe-live-projects/live-rules/pk-rule.html";
constexpr const char *star_activity_path = "/fep/tavi/fe-live-projects/star-pk/activity.html";
constexpr const char *star_next_path = "/fep/tavi/fe-live-projects/star-pk/next.html";

/* True with the page's reply for a GET of one of the paths above. */
bool answer_pk_page(const std::string &method, const std::string &path, Reply &out);

} // namespace live_service
