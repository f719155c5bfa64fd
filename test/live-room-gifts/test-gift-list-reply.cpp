/* The bounds of the catalogue reply: how many products, how long a text, how large a
 * price, and what makes a reply unusable. */
#include "gift-list-reply.h"

#include <gtest/gtest.h>

#include <string>

using namespace GlobalGiftData;

namespace
{

// The price is pasted in as raw JSON without quotes, so a case can pass a number, a fraction, or a
// quoted text such as "\"5\"".
std::string Product(const std::string &id, const std::string &name, const std::string &price)
{
	return R"({"productid":")" + id + R"(","name":")" + name +
	       R"(","simage":"https://img/x.png","price":)" + price + "}";
}

// A private product spells its keys differently: product_id and image here, productid and simage
// in the public one. Sharing one builder would leave one of the two spellings untested.
std::string PrivateProduct(const std::string &id, const std::string &price)
{
	return R"({"product_id":")" + id + R"(","name":"n","image":"https://img/y.png","price":)" +
	       price + "}";
}

std::string Reply(const std::string &products, const std::string &privates = "")
{
	return R"({"ec":0,"data":{"products":[)" + products + R"(],"private_products":[)" +
	       privates + "]}}";
}

} // namespace

TEST(GiftListReply, UnusableRepliesGiveNothing)
{
	const char *replies[] = {
	    "",
	    "null",
	    "[1,2]",
	    R"({"ec":0,"data":{"products":[)",
	    R"({"ec":"0","data":{}})",
	    R"({"ec":2,"data":{}})",
	    R"({"data":{}})",
	    R"({"ec":0,"data":[]})",
	    R"({"ec":0})",
	};
	for (const char *reply : replies) {
		// The list starts with a stale entry, so the emptiness check proves that a failed parse
		// also clears what the caller passed in.
		GiftListEntries entries{{"stale", GiftInfo()}};
		EXPECT_FALSE(ParseGiftListReply(reply, entries)) << reply;
		EXPECT_TRUE(entries.empty()) << reply;
	}
	GiftListEntries entries;
	// An empty data object is a success without entries: absent product arrays are not an error,
	// while an absent data object is.
	EXPECT_TRUE(ParseGiftListReply(R"({"ec":0,"data":{}})", entries));
	EXPECT_TRUE(entries.empty());
}

TEST(GiftListReply, PricesAreTakenOnlyWhenTheStoredValueFits32Bits)
{
	struct Case {
		std::string reply;
		bool kept;
		int32_t price;
	};
	// A public price is stored times ten and a private one as it stands. So 214748364 becomes
	// 2147483640 and fits under 2147483647, while 214748365 would become 2147483650 and is
	// dropped.
	const Case cases[] = {
	    {Reply(Product("a", "n", "5")), true, 50},
	    {Reply(Product("a", "n", "0")), true, 0},
	    {Reply(Product("a", "n", "-3")), true, -30},
	    {Reply(Product("a", "n", "214748364")), true, 2147483640},
	    {Reply(Product("a", "n", "214748365")), false, 0},
	    {Reply(Product("a", "n", "-214748365")), false, 0},
	    {Reply(Product("a", "n", "5.5")), false, 0},
	    {Reply(Product("a", "n", "1e300")), false, 0},
	    {Reply(Product("a", "n", "\"5\"")), false, 0},
	    {Reply("", PrivateProduct("b", "5")), true, 5},
	    {Reply("", PrivateProduct("b", "2147483647")), true, 2147483647},
	    {Reply("", PrivateProduct("b", "2147483648")), false, 0},
	};
	for (const Case &c : cases) {
		GiftListEntries entries;
		// A bad price costs only its own product; the reply as a whole still parses.
		ASSERT_TRUE(ParseGiftListReply(c.reply, entries)) << c.reply;
		ASSERT_EQ(entries.size(), c.kept ? 1u : 0u) << c.reply;
		if (c.kept)
			EXPECT_EQ(entries[0].second.price, c.price) << c.reply;
	}
}

TEST(GiftListReply, LongTextsAreSkippedAndAtMostTenThousandProductsRead)
{
	GiftListEntries entries;
	ASSERT_TRUE(ParseGiftListReply(Reply(Product("keep", std::string(1024, 'n'), "1") + "," +
					     Product("skip", std::string(1025, 'n'), "1")),
				       entries));
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].first, "keep");

	/* 9,999 public products, then 2 private ones: the budget covers both arrays. */
	std::string products;
	for (int i = 0; i < 9999; i++)
		products += (i ? "," : "") + Product("p" + std::to_string(i), "n", "1");
	ASSERT_TRUE(ParseGiftListReply(
	    Reply(products, PrivateProduct("last", "1") + "," + PrivateProduct("over", "1")),
	    entries));
	// The list still held "keep" from the first parse, so this count also needs the second parse
	// to start afresh. Public products come first: 9,999 plus "last" fill the budget, and "over"
	// is left out.
	ASSERT_EQ(entries.size(), kMaxGiftListProducts);
	EXPECT_EQ(entries.back().first, "last");
}
