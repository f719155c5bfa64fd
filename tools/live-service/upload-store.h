/* The stand-in's crash-report upload endpoint: a POST of multipart/form-data to
 * "/zub/live/upload" (when no script answers it) stores each part's bytes as
 * "uploads/<n>-<part name>.bin" in the run folder (n counts uploads from 1; the part name
 * reduced to [A-Za-z0-9_-]) and answers {"ec":0,"em":"","data":{}}.  A body that is not
 * multipart, or has no closed part, answers 400.  The journal keeps the query as sent.
 * Thread-safe. */
#pragma once

#include "reply-script.h"

#include <atomic>
#include <string>

namespace live_service
{

constexpr const char *upload_path = "/zub/live/upload";
/* Uploads may be larger than other bodies (a crash dump). */
constexpr size_t upload_body_limit = 256 * 1024 * 1024;

class UploadStore
{
      public:
	/* Creates the folder; false when it cannot be created. */
	bool open(const std::string &folder);
	Reply store(const std::string &content_type, const std::string &body);

      private:
	std::string folder_;
	std::atomic<int> count_{0};
};

} // namespace live_service
