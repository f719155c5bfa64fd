/* The stand-in's audience lists: unscripted GETs of "/zub/user/onlines" and "/zub/pay/rank"
 * answer the fixture lists chosen through the control listener (none at start: such a GET
 * is answered 404 as any unscripted path).  Fixtures, {"ec":0,"em":"","data":{...}}:
 *   onlines  data.count N and data.lists of N viewers "u0", "u1", ...: nickname "观众<i>",
 *            avatar "<imageBase>/avatar/u<i>.jpg", sex "M" for even i else "F", age 20,
 *            fans_gototext "<i>粉", and iconsWithSize holding `icons` entries
 *            {"url": "<imageBase>/icons/badge<k>.png", "width": 40, "height": 28}
 *   rank     data.lists of N rows "r0", "r1", ...: nickname "贡献<i>", avatar
 *            "<imageBase>/avatar/r<i>.jpg", sex as above, age 20, fortune i % 61,
 *            score_str "<1000 - i>", score_unit "星光"
 * The pictures themselves are files the test stores on the image host.  Scripts answer
 * first, as everywhere.
 *
 * Control: POST /audience with {"onlines": N, "rank": N, "icons": K, "imageBase":
 * "https://…"} (a missing count leaves that list unanswered; N up to 10000, K up to 32);
 * POST /reset chooses none again.  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <mutex>
#include <string>

namespace live_service
{

constexpr const char *onlines_path = "/zub/user/onlines";
constexpr const char *pay_rank_path = "/zub/pay/rank";

class AudienceArea
{
      public:
	/* Chooses the fixtures from their JSON text; false for counts out of range. */
	bool configure(const std::string &json);
	void reset();

	/* The reply to a GET of either list path while its fixture is chosen. */
	bool answer(const std::string &method, const std::string &path, Reply &out);

      private:
	std::mutex mutex_;
	std::string onlines_; /* empty: not chosen */
	std::string rank_;
};

} // namespace live_service
