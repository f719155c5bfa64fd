/* The stand-in's fixture audience lists. */
#include "audience-area.h"

#include <jansson.h>

#include <memory>

namespace live_service
{

namespace
{

using Json = std::unique_ptr<json_t, decltype(&json_decref)>;

// Takes over the reference to data through the "o" format and frees the whole tree on return. A
// failed pack or dump gives "", which answer() treats as a list not chosen.
std::string dump(json_t *data)
{
	Json root(json_pack("{s:i, s:s, s:o}", "ec", 0, "em", "", "data", data), json_decref);
	char *text = json_dumps(root.get(), JSON_COMPACT);
	std::string body = text ? text : "";
	free(text);
	return body;
}

// Builds count viewers with the same badges each. Entry 3, for example, is "u3" with sex "F", and
// "count" equals the length of the list.
std::string onlines(const std::string &base, long long count, long long icons)
{
	json_t *lists = json_array();
	for (long long i = 0; i < count; i++) {
		const std::string id = "u" + std::to_string(i);
		json_t *badges = json_array();
		for (long long k = 0; k < icons; k++) {
			const std::string url = base + "/icons/badge" + std::to_string(k) + ".png";
			json_array_append_new(badges, json_pack("{s:s, s:i, s:i}", "url", url.c_str(),
								"width", 40, "height", 28));
		}
		// json_pack copies the texts, so the temporary strings need to live only until this
		// statement ends. The "o" format moves badges into the viewer.
		json_array_append_new(
		    lists,
		    json_pack("{s:s, s:s, s:s, s:s, s:i, s:s, s:o}", "taviid", id.c_str(),
			      "nickname", ("观众" + std::to_string(i)).c_str(), "avatar",
			      (base + "/avatar/" + id + ".jpg").c_str(), "sex", i % 2 ? "F" : "M",
			      "age", 20, "fans_gototext", (std::to_string(i) + "粉").c_str(),
			      "iconsWithSize", badges));
	}
	return dump(json_pack("{s:I, s:o}", "count", (json_int_t)count, "lists", lists));
}

// The score falls by one per row and is not clamped: row 0 has "1000", row 1000 has "0" and row
// 1500 has "-500".
std::string rank(const std::string &base, long long count)
{
	json_t *lists = json_array();
	for (long long i = 0; i < count; i++) {
		const std::string id = "r" + std::to_string(i);
		// The "i" format reads an int from the variable arguments, hence the cast of the long long
		// remainder; row 65 gets fortune 4.
		json_array_append_new(
		    lists, json_pack("{s:s, s:s, s:s, s:s, s:i, s:i, s:s, s:s}", "taviid", id.c_str(),
				     "nickname", ("贡献" + std::to_string(i)).c_str(), "avatar",
				     (base + "/avatar/" + id + ".jpg").c_str(), "sex",
				     i % 2 ? "F" : "M", "age", 20, "fortune", int(i % 61),
				     "score_str", std::to_string(1000 - i).c_str(), "score_unit",
				     "星光"));
	}
	return dump(json_pack("{s:o}", "lists", lists));
}

} // namespace

// Checks and builds everything before taking the lock, so a rejected text leaves the current
// fixtures as they were.
bool AudienceArea::configure(const std::string &json)
{
	Json root(json_loads(json.c_str(), 0, nullptr), json_decref);
	if (!root)
		return false;
	const char *base = json_string_value(json_object_get(root.get(), "imageBase"));
	json_t *online_count = json_object_get(root.get(), "onlines");
	json_t *rank_count = json_object_get(root.get(), "rank");
	const json_int_t icons = json_integer_value(json_object_get(root.get(), "icons"));
	const json_int_t n_online = json_integer_value(online_count);
	const json_int_t n_rank = json_integer_value(rank_count);
	// A missing count reads as 0 and passes this check.
	if (n_online < 0 || n_online > 10000 || n_rank < 0 || n_rank > 10000 || icons < 0 ||
	    icons > 32)
		return false;
	const std::string image_base = base ? base : "";
	// The pointer, not the number, tells a missing count from 0: "onlines": 0 stores an envelope
	// with an empty list, while no "onlines" stores "" and so withdraws a list chosen earlier.
	std::string online_body = online_count ? onlines(image_base, n_online, icons) : "";
	std::string rank_body = rank_count ? rank(image_base, n_rank) : "";
	std::lock_guard<std::mutex> lock(mutex_);
	onlines_ = std::move(online_body);
	rank_ = std::move(rank_body);
	return true;
}

void AudienceArea::reset()
{
	std::lock_guard<std::mutex> lock(mutex_);
	onlines_.clear();
	rank_.clear();
}

bool AudienceArea::answer(const std::string &method, const std::string &path, Reply &out)
{
	if (method != "GET")
		return false;
	std::lock_guard<std::mutex> lock(mutex_);
	const std::string *body = path == onlines_path ? &onlines_
				  : path == pay_rank_path ? &rank_
							  : nullptr;
	// Covers unknown paths and lists not chosen alike, leaving out untouched.
	if (!body || body->empty())
		return false;
	out = Reply();
	out.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	// Copied while the lock is held, because configure() or reset() may replace the stored text
	// afterwards.
	out.body = *body;
	return true;
}

} // namespace live_service
