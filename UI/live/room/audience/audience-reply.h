/* The replies of the two audience lists ("/zub/user/onlines", "/zub/pay/rank"): the
 * envelope check with its log lines and the rows, cut to 100 online rows and 50 rank
 * rows before any work.  The pictures of a row are resolved through the caller's
 * functions (so tests and the engine choose how files are fetched).  Widget-free; any
 * thread. */
#pragma once

#include "audience-records.h"

#include <functional>
#include <string>

namespace UsersInfos
{

/* The most rows read of each list, and badge icons of one online row. */
constexpr int kMaxOnlineRows = 100;
constexpr int kMaxRankRows = 50;
constexpr int kMaxIconsPerRow = 16;

struct PictureResolver {
	/* (account id, avatar URL) -> the local head file or the default head resource. */
	std::function<QString(const std::string &, const std::string &)> head;
	/* (icon URL, output path) -> whether the icon file is there. */
	std::function<bool(const std::string &, std::string &)> icon;
};

/* Checks an answer of status with body and appends its rows to out; 0 on success, -1 on
 * failure (its line logged at debug level, out untouched). */
int ParseOnlineUsersReply(long status, const std::string &body, const PictureResolver &pictures,
			  QList<OnlinesV2::Data> &out);
int ParsePayRankReply(long status, const std::string &body, const PictureResolver &pictures,
		      QList<ContributionV2::Data> &out);

} // namespace UsersInfos
