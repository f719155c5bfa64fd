/* The stand-in's fixture gift catalogues. */
#include "gift-list-area.h"

#include <jansson.h>

#include <memory>

namespace live_service
{

namespace
{

using Json = std::unique_ptr<json_t, decltype(&json_decref)>;

std::string picture(const std::string &base, const std::string &id)
{
	return base + "/gift/" + id + ".png";
}

json_t *product(const std::string &base, const char *id, const char *name, int price)
{
	// The "s" format copies its text, so the temporary picture address may end with this call.
	return json_pack("{s:s, s:s, s:s, s:i}", "productid", id, "name", name, "simage",
			 picture(base, id).c_str(), "price", price);
}

// The private list spells its keys "product_id" and "image", where the public one has "productid"
// and "simage".
json_t *private_product(const std::string &base, const char *id, const char *name, int price)
{
	return json_pack("{s:s, s:s, s:s, s:i}", "product_id", id, "name", name, "image",
			 picture(base, id).c_str(), "price", price);
}

json_t *products(const std::string &base)
{
	json_t *list = json_array();
	// Order matters for the repeated id: the "P1" with price 5 comes before the "P1" with price
	// 99.
	json_array_append_new(list, product(base, "P1", "玫瑰", 5));
	json_array_append_new(list, product(base, "P2", "火箭", 10));
	json_array_append_new(list, product(base, "BOTH", "Shared public", 2));
	json_array_append_new(list, product(base, "P1", "Second rose", 99));
	json_array_append_new(list, json_pack("{s:s, s:s, s:i}", "productid", "NOIMG", "name",
					      "No picture", "price", 3));
	json_array_append_new(list, json_pack("{s:s, s:s, s:s, s:s}", "productid", "STRPRICE",
					      "name", "Text price", "simage",
					      picture(base, "STRPRICE").c_str(), "price", "5"));
	json_array_append_new(list, json_integer(7));
	return list;
}

json_t *private_products(const std::string &base)
{
	json_t *list = json_array();
	json_array_append_new(list, private_product(base, "Q1", "Private", 5));
	json_array_append_new(list, private_product(base, "BOTH", "Shared private", 7));
	json_array_append_new(list,
			      json_pack("{s:s, s:s, s:s}", "product_id", "NOPRICE", "name",
					"No price", "image", picture(base, "NOPRICE").c_str()));
	return list;
}

// Prices run from 1 to 100 and start over: "G0" costs 1, "G99" costs 100 and "G100" costs 1 again.
json_t *generated(const std::string &base, long long count)
{
	json_t *list = json_array();
	for (long long i = 0; i < count; i++) {
		const std::string id = "G" + std::to_string(i);
		const std::string name = "Gift " + std::to_string(i);
		json_array_append_new(list,
				      product(base, id.c_str(), name.c_str(), int(i % 100) + 1));
	}
	return list;
}

/* The reply body of a fixture; empty for an unknown name. */
std::string fixture_body(const std::string &name, const std::string &base, long long count)
{
	// Each known name adds at least one key to data, "empty" included, as it adds two empty
	// arrays. A data object with no keys therefore means an unknown name.
	json_t *data = json_object();
	if (name == "products" || name == "both" || name == "broken")
		json_object_set_new(data, "products", products(base));
	if (name == "private_products" || name == "both" || name == "broken")
		json_object_set_new(data, "private_products", private_products(base));
	if (name == "empty") {
		json_object_set_new(data, "products", json_array());
		json_object_set_new(data, "private_products", json_array());
	}
	if (name == "generated")
		json_object_set_new(data, "products", generated(base, count));
	if (json_object_size(data) == 0) {
		json_decref(data);
		return "";
	}
	// "o" hands data to the root, so releasing the root frees the whole tree.
	Json root(json_pack("{s:i, s:s, s:o}", "ec", 0, "em", "", "data", data), json_decref);
	char *dump = json_dumps(root.get(), JSON_COMPACT);
	std::string body = dump ? dump : "";
	free(dump);
	// Cuts by bytes: a body of 401 bytes keeps its first 200.
	if (name == "broken")
		body.resize(body.size() / 2);
	return body;
}

} // namespace

bool GiftListArea::configure(const std::string &json)
{
	// Text that does not parse leaves a null root. The getters then give a null name and a count
	// of 0, so the name check below refuses it.
	Json root(json_loads(json.c_str(), 0, nullptr), json_decref);
	const char *name = json_string_value(json_object_get(root.get(), "fixture"));
	const char *base = json_string_value(json_object_get(root.get(), "imageBase"));
	const json_int_t count = json_integer_value(json_object_get(root.get(), "count"));
	// The range holds for every fixture, even those that ignore the count. A missing count is 0,
	// which makes "generated" an empty product list and not an error.
	if (!name || count < 0 || count > 100000)
		return false;
	// The body is built before the lock is taken, so a long generated list does not hold up
	// answer(). A refused request returns before body_ is touched and leaves the earlier fixture
	// in force.
	std::string body = fixture_body(name, base ? base : "", count);
	if (body.empty())
		return false;
	std::lock_guard<std::mutex> lock(mutex_);
	body_ = std::move(body);
	return true;
}

void GiftListArea::reset()
{
	std::lock_guard<std::mutex> lock(mutex_);
	body_.clear();
}

bool GiftListArea::answer(const std::string &method, const std::string &path, Reply &out)
{
	if (method != "GET" || path != gift_lists_path)
		return false;
	std::lock_guard<std::mutex> lock(mutex_);
	// With no fixture chosen the request is left to whatever the caller tries next.
	if (body_.empty())
		return false;
	out = Reply();
	out.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
	out.body = body_;
	return true;
}

} // namespace live_service
