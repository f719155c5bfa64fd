/* Reading the audience lists' replies. */
#include "audience-reply.h"

#include "util/base.h"

#include <cJSON.h>

#include <memory>

namespace UsersInfos
{

namespace
{

// Turns the JSON answers of both lists into row records. Each parse function passes the answer
// through one shared envelope check, then walks the capped "lists" array, drops rows that lack a
// required key and fills one record per remaining row. Small readers turn absent or wrongly typed
// values into empty text or 0, so lookups can be chained. The parse function owns the parsed tree
// and item pointers die with it, which is why the records hold copies. Pictures are resolved
// during the walk, on the calling thread.
struct JsonDeleter {
	void operator()(cJSON *json) const { cJSON_Delete(json); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

// A null or non-object parent gives null, so lookups can be nested without checks; keys are
// matched with their case.
const cJSON *Member(const cJSON *obj, const char *key)
{
	return cJSON_IsObject(obj) ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
}

/* A string's text as UTF-8; any other value reads as empty. */
std::string Text(const cJSON *item)
{
	return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
}

// A fraction is cut toward zero, so 3.9 reads as 3; null or a non-number reads as 0.
int Int(const cJSON *item)
{
	return cJSON_IsNumber(item) ? int(item->valuedouble) : 0;
}

QString QText(const cJSON *item)
{
	return QString::fromStdString(Text(item));
}

/* The envelope of either list: the reply's "data" with its "lists", or null with the
 * failure's line logged (what names the list: "onlines" or "pay rank"). */
const cJSON *CheckEnvelope(const char *what, long status, const std::string &body,
			   bool needCount, JsonTree &root)
{
	if (status != 200 && status != 304) {
		blog(LOG_DEBUG, "request %s failed error:%ld", what, status);
		return nullptr;
	}
	if (body.empty()) {
		blog(LOG_DEBUG, "request %s failed response empty", what);
		return nullptr;
	}
	// The returned array lies inside this tree, so the tree goes into the caller's root; held
	// locally, it would be freed on return and leave the result dangling.
	root.reset(cJSON_ParseWithLength(body.data(), body.size()));
	if (!root) {
		blog(LOG_DEBUG, "request %s failed response parse failed", what);
		return nullptr;
	}
	const cJSON *ec = Member(root.get(), "ec");
	if (!ec) {
		blog(LOG_DEBUG, "request %s failed none ec Item", what);
		return nullptr;
	}
	if (Int(ec) != 0) {
		blog(LOG_DEBUG, "request %s failed ec:%d, info:%s", what, Int(ec),
		     Text(Member(root.get(), "em")).c_str());
		return nullptr;
	}
	const cJSON *data = Member(root.get(), "data");
	if (!cJSON_IsObject(data)) {
		blog(LOG_DEBUG, "request %s failed none data Item", what);
		return nullptr;
	}
	// Just the presence of the count is required; its value is not read.
	if (needCount && !Member(data, "count")) {
		blog(LOG_DEBUG, "request %s failed none count", what);
		return nullptr;
	}
	const cJSON *lists = Member(data, "lists");
	if (!cJSON_IsArray(lists)) {
		blog(LOG_DEBUG, "request %s failed none lists Item", what);
		return nullptr;
	}
	return lists;
}

/* The required keys of a row, in the order they are read, with the line logged when one
 * is missing. */
struct Required {
	const char *key;
	const char *line;
};

// Presence is the test, not type: a key holding JSON null passes and later reads as empty or 0. A
// row that is not an object fails on its first key.
bool HasAll(const cJSON *row, std::initializer_list<Required> keys)
{
	for (const Required &r : keys) {
		if (!Member(row, r.key)) {
			blog(LOG_DEBUG, "%s", r.line);
			return false;
		}
	}
	return true;
}

} // namespace

int ParseOnlineUsersReply(long status, const std::string &body, const PictureResolver &pictures,
			  QList<OnlinesV2::Data> &out)
{
	JsonTree root;
	const cJSON *lists = CheckEnvelope("onlines", status, body, true, root);
	if (!lists)
		return -1;
	// The cap counts rows looked at, not rows kept: of 120 rows with one incomplete among the
	// first 100, 99 are appended.
	const int rows = std::min(cJSON_GetArraySize(lists), kMaxOnlineRows);
	for (int i = 0; i < rows; i++) {
		const cJSON *row = cJSON_GetArrayItem(lists, i);
		if (!HasAll(row, {{"nickname", "request onlines user none nickname"},
				  {"taviid", "request onlines user none taviid"},
				  {"avatar", "request onlines avatar none taviid"},
				  {"sex", "request onlines sex none taviid"},
				  {"age", "request onlines age none taviid"},
				  {"fans_gototext", "request onlines fans_gototext none taviid"}}))
			continue;
		OnlinesV2::Data data;
		data.nickname = QText(Member(row, "nickname"));
		const std::string taviid = Text(Member(row, "taviid"));
		data.taviid = QString::fromStdString(taviid);
		data.headPath = pictures.head(taviid, Text(Member(row, "avatar")));
		data.sex = QText(Member(row, "sex"));
		data.fans_gototext = QText(Member(row, "fans_gototext"));
		const cJSON *icons = Member(row, "iconsWithSize");
		// An absent icon array has size 0, so the row is kept without badges. Entries that are
		// skipped still count toward the 16.
		const int iconCount = std::min(cJSON_GetArraySize(icons), kMaxIconsPerRow);
		for (int k = 0; k < iconCount; k++) {
			const cJSON *url = Member(cJSON_GetArrayItem(icons, k), "url");
			if (!url) {
				blog(LOG_DEBUG, "request onlines failed none url Item");
				continue;
			}
			std::string path;
			if (pictures.icon(Text(url), path))
				data.icons << QString::fromStdString(path);
		}
		out << data;
	}
	return 0;
}

int ParsePayRankReply(long status, const std::string &body, const PictureResolver &pictures,
		      QList<ContributionV2::Data> &out)
{
	JsonTree root;
	const cJSON *lists = CheckEnvelope("pay rank", status, body, false, root);
	if (!lists)
		return -1;
	const int rows = std::min(cJSON_GetArraySize(lists), kMaxRankRows);
	for (int i = 0; i < rows; i++) {
		const cJSON *row = cJSON_GetArrayItem(lists, i);
		if (!HasAll(row, {{"taviid", "request pay rank user none taviid"},
				  {"nickname", "request pay rank user none taviid"},
				  {"avatar", "request pay rank avatar none taviid"},
				  {"sex", "request pay rank sex none taviid"},
				  {"age", "request pay rank age none taviid"},
				  {"fortune", "request pay rank sex none fortune"}}))
			continue;
		ContributionV2::Data data;
		const std::string taviid = Text(Member(row, "taviid"));
		data.taviid = QString::fromStdString(taviid);
		data.nickname = QText(Member(row, "nickname"));
		data.headPath = pictures.head(taviid, Text(Member(row, "avatar")));
		data.sex = QText(Member(row, "sex"));
		data.age = Int(Member(row, "age"));
		data.fortune = Int(Member(row, "fortune"));
		// The score keys are not in the required set: a missing score_str reads as empty, and the
		// panel then hides the score.
		data.score_str = QText(Member(row, "score_str"));
		data.score_unit = QText(Member(row, "score_unit"));
		out << data;
	}
	return 0;
}

} // namespace UsersInfos
