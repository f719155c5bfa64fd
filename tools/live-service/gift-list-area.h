/* The stand-in's gift catalogues: unscripted GETs of "/zub/pay/lists" answer the fixture
 * catalogue chosen through the control listener (none at start: such a GET is answered
 * 404 as any unscripted path).  Fixtures, each {"ec":0,"em":"","data":{...}} unless said:
 *   "products"          data.products: "P1" price 5, "P2" price 10, "BOTH" price 2, a second
 *                       "P1" (another name), "NOIMG" without "simage", "STRPRICE" with a
 *                       text price, and a number where an object belongs
 *   "private_products"  data.private_products: "Q1" price 5, "BOTH" price 7, "NOPRICE"
 *                       without "price"
 *   "both"              both arrays above
 *   "empty"             both arrays empty
 *   "broken"            the "both" reply cut in the middle (no JSON)
 *   "generated"         data.products with `count` products "G0", "G1", ... (price i % 100
 *                       + 1), for benchmarks
 * Pictures are "<imageBase>/gift/<id>.png".  Scripts answer first, as everywhere.
 *
 * Control: POST /gift-lists with {"fixture": name, "imageBase": "https://…", "count": N};
 * POST /reset chooses none again.  Thread-safe. */
#pragma once

#include "reply-script.h"

#include <mutex>
#include <string>

namespace live_service
{

constexpr const char *gift_lists_path = "/zub/pay/lists";

class GiftListArea
{
      public:
	/* Chooses the fixture from its JSON text; false for an unknown one. */
	bool configure(const std::string &json);
	void reset();

	/* The reply to a GET of the gift list path while a fixture is chosen; false
	 * otherwise. */
	bool answer(const std::string &method, const std::string &path, Reply &out);

      private:
	std::mutex mutex_;
	std::string body_; /* empty: no fixture chosen */
};

} // namespace live_service
