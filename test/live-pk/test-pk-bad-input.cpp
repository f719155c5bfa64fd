/* Bad replies and messages get a result, never a crash: truncated text, wrong types,
 * huge lists and deep nesting, through the record readers, the message parsers and the
 * requests. */
#include "pk-fixture.h"

#include "pk-read-all.h"
#include "pk-records-reader.h"

namespace
{

// Feeds malformed, oversized and deeply nested JSON to the battle readers, first directly and then
// as replies to a real request. The first test runs fixed texts through PkReadAll and checks that
// lists of 100000 items are cut to 1000, using this helper to build them. The second scripts a
// reply for each body, calls SearchList and reads the outcome from the event at the receiver.
std::string BigList(const char *head, int n, const char *item, const char *tail)
{
	std::string text = head;
	// The comma goes before each item but the first, so n = 3 gives head, item, comma, item,
	// comma, item, tail.
	for (int i = 0; i < n; i++)
		text += (i ? "," : "") + std::string(item);
	return text + tail;
}

} // namespace

TEST_F(PkTest, BadInputGetsAResult)
{
	// cJSON's default nesting limit is 1000: 5000 levels are refused by the parser, while the 900
	// levels below parse and reach the readers.
	const std::string deep = std::string(5000, '[') + std::string(5000, ']');
	const std::string deep_groups =
	    R"({"groups":)" + std::string(900, '[') + std::string(900, ']') + "}";
	const std::string inputs[] = {
	    "",
	    "{",
	    R"({"ec":0,"data":{"pkBtnData":[{"pkType":1,"subBtn":)",
	    R"({"ec":"0","em":5,"data":"text"})",
	    R"({"groups":{"units":[]},"server_time":"x"})",
	    R"({"groups":[null,1,"s",{"units":{"a":1}},{"units":[null,2,{"type":7}]}]})",
	    R"({"groups":[{"units":[{"RoundPkInfo.roundPkInfo":{"starRet":"x","mvpInfo":[1,2,3],
		"score":1e300,"timestamp":-1e300}}]}]})",
	    R"({"data":{"pub":[],"star_mix_config":"x","friend_enhance":7}})",
	    R"({"roundPkInfo":[],"data":{"isRejectInvite":1,"btnList":{"list":[]}}})",
	    deep,
	    deep_groups,
	};
	for (const std::string &text : inputs) {
		// Cut to 80 characters so that a failure does not print thousands of brackets.
		SCOPED_TRACE(text.substr(0, 80));
		PkReadAll(text);
	}

	/* Lists of one reply are bounded. */
	std::unique_ptr<cJSON, PK::Json::TreeDeleter> many(
	    cJSON_Parse(BigList(R"({"lists":[)", 100000, R"({"taviid":"1"})", "]}").c_str()));
	ASSERT_TRUE(many);
	PK_SearchList search;
	PK::ReadSearchList(many.get(), search);
	EXPECT_EQ(search.lists.size(), 1000u);
	EXPECT_EQ(log.count(200, "PKApi: lists holds 100000 items, only the first 1000 are read"),
		  1);

	std::unique_ptr<cJSON, PK::Json::TreeDeleter> message(cJSON_Parse(
	    BigList(R"({"groups":[{"units":[)", 100000,
		    R"({"type":"FaceEffect","Set.FaceEffect.data":{"victoryCount":1}})", "]}]}")
		.c_str()));
	PK::IM_MSG::FaceEffect::MainStruct face;
	ASSERT_TRUE(PK::ReadFaceEffect(message.get(), face));
	EXPECT_EQ(face.groups.front().units.size(), 1000u);
}

// An "ec" sent as text still counts as 0, a "lists" of the wrong type gives code 0 with an empty
// list, and truncated text gives -1.
TEST_F(PkTest, BadRepliesThroughTheRequests)
{
	const char *bodies[] = {R"({"ec":"0","data":{"lists":[{"taviid":1}]}})",
				R"({"ec":0,"data":{"lists":{"taviid":"1"}}})",
				R"({"ec":0,"data":{"lists":[)"};
	const int expected[] = {0, 0, -1};
	for (size_t i = 0; i < 3; i++) {
		SCOPED_TRACE(bodies[i]);
		// Without this, wait(1) would be satisfied by the event of the previous round.
		receiver->clear();
		ASSERT_TRUE(ls().reset());
		reply("/zub/arena/searchList", bodies[i]);
		api().SearchList(1, "k");
		ASSERT_TRUE(receiver->wait(1));
		PkEvent e = receiver->events().at(0);
		EXPECT_EQ(e.retCode, expected[i]);
		if (i == 0) {
			ASSERT_EQ(e.searchList.lists.size(), 1u);
			EXPECT_EQ(e.searchList.lists.front().taviid, "") << "a number is no text";
		} else {
			EXPECT_TRUE(e.searchList.lists.empty());
		}
	}
}
