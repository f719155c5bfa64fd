/* The service's private-message pages on the stand-in's web origin (any listener): the IM
 * page "/fep/tavi/fe-live-projects/live-web-im/im.html", a profile page "profile.html"
 * beside it and the web channel's script "qwebchannel.js" (the copy the build extracts
 * from Qt's resources).  They are small pages of ours: they open the channel to the
 * program's "zub" object and report what the program and the bridge do by a GET of
 * "report" beside them (answered 204), so every call lands in the journal with its
 * decoded query ("call", "args" as JSON, "page" the page's load count).  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <string>

namespace live_service
{

constexpr const char *im_pages_folder = "/fep/tavi/fe-live-projects/live-web-im/";

/* True with r set when method and path are a GET of one of the pages, the script or the
 * report; a missing page file answers 500. */
bool answer_im_pages(const std::string &method, const std::string &path, Reply &r);

} // namespace live_service
