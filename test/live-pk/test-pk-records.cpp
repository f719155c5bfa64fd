/* The battle API records from small JSON fixtures, and the configuration's pictures
 * against the stand-in's image host. */
#include "pk-fixture.h"

#include "pk-json-read.h"
#include "pk-pictures.h"
#include "pk-records-reader.h"

#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace
{

std::string NoPicture(const std::string &)
{
	return "";
}

bool Exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

} // namespace

// Each block gives one reader a small text holding the edge cases of its record. The trees come
// from the fixture's json() and live until the test ends, so none is freed here.
TEST_F(PkTest, RecordsFollowTheReadingRules)
{
	/* Configuration: the button without "pkType" is skipped, sub-buttons all kept. */
	PK::API::PK_Config::Data config;
	PK::ReadPkConfig(json(R"({"wins":3,"avatar":"a","pkBtnData":[
		{"pkType":1,"name":"one","subBtn":[{"name":"s1"},{"name":"s2","pkType":4}]},
		{"name":"no type"},
		{"PKTYPE":2,"name":"two"}]})"),
			 config, NoPicture);
	EXPECT_EQ(config.wins, 3);
	ASSERT_EQ(config.pkBtnData.size(), 2u);
	EXPECT_EQ(config.pkBtnData.front().name, "one");
	EXPECT_EQ(config.pkBtnData.front().subBtn.size(), 2u);
	EXPECT_EQ(config.pkBtnData.front().subBtn.back().pkType, 4);
	// "PKTYPE" in capitals is accepted as the button's type, so the button is kept.
	EXPECT_EQ(config.pkBtnData.back().pkType, 2);

	/* Invitation list: the second tab without "list" ends the tabs. */
	PK_Wait_BtnList wait;
	PK::ReadWaitList(json(R"({"isRejectInvite":1,"btnList":[
		{"name":"friends","type":3,"inviteNum":2,"list":[{"taviid":"9","desc":"d"}]},
		{"name":"no list"},
		{"name":"later","list":[]}]})"),
			 wait);
	EXPECT_TRUE(wait.isRejectInvite);
	ASSERT_EQ(wait.btnList.size(), 1u);
	EXPECT_EQ(wait.btnList.front().type, "") << "a number is no text";
	EXPECT_EQ(wait.btnList.front().inviteNum, 2);
	EXPECT_EQ(wait.btnList.front().list.front().desc, "d");

	// Without "isRejectInvite" the tabs are not read at all, even though this one is complete.
	PK_Wait_BtnList no_flag;
	PK::ReadWaitList(json(R"({"btnList":[{"name":"x","list":[]}]})"), no_flag);
	EXPECT_TRUE(no_flag.btnList.empty());
	EXPECT_FALSE(no_flag.isRejectInvite);

	/* Round info without MVP information; the limited-time flag is cleared first. */
	PK_RoundPkInfo round;
	round.isLimitTime = true;
	PK::ReadRoundPkInfo(json(R"({"ec":0,"roundPkInfo":{"pkid":"p","starRet":[1,0,1],
		"timestamp":8589934593,"firstBloodTimes":1.5}})"),
			    round);
	EXPECT_FALSE(round.isLimitTime);
	EXPECT_FALSE(round.hasMvpInfo);
	EXPECT_TRUE(round.leftRank.empty());
	EXPECT_EQ(round.starRet, (std::vector<int32_t>{1, 0, 1}));
	// The value is 2^33 + 1; cut to 32 bits it would come out as 1.
	EXPECT_EQ(round.timestamp, 8589934593ull) << "above 2^32, kept whole";
	EXPECT_FLOAT_EQ(round.firstBloodTimes, 1.5f);

	PK_RoundPkInfo mvp;
	PK::ReadRoundPkInfo(json(R"({"roundPkInfo":{"isLimitTime":true,"roundInfoMvpInfo":{
		"mvpTitle":"t","leftRank":[{"score":9223372036854775808,"starid":"s"}],
		"rightRank":[{"score":-5},{"score":1e30}]}}})"),
			    mvp);
	EXPECT_TRUE(mvp.isLimitTime) << "a JSON true counts as 1";
	EXPECT_TRUE(mvp.hasMvpInfo);
	EXPECT_EQ(mvp.mvpTitle, "t");
	ASSERT_EQ(mvp.leftRank.size(), 1u);
	// One more than a signed 64-bit integer can hold, so a conversion by way of int64_t would lose
	// it.
	EXPECT_EQ(mvp.leftRank.front().score, 9223372036854775808ull) << "2^63 keeps its high bit";
	ASSERT_EQ(mvp.rightRank.size(), 2u);
	EXPECT_EQ(mvp.rightRank.front().score, 0u) << "negative";
	EXPECT_EQ(mvp.rightRank.back().score, 0u) << "2^64 or more";

	/* Card: "vip" and "svip" read on their own; colours kept as text. */
	PK_CardV2 card;
	PK::ReadCardV2(json(R"({"taviid":"5","age":30,"vip":{"year":2},
		"svip":{"valid":1,"active_level":4},"gap_luck":{"isFull":1,"text":"full"},
		"achievementWall":{"list":["a","b"],"dotVersion":3},
		"levels":[{"title_color":"#ff0000","gap":{"percent":40}}]})"),
		       card);
	EXPECT_EQ(card.taviid, "5");
	EXPECT_EQ(card.vip.year, 2);
	EXPECT_EQ(card.vip.valid, 0);
	EXPECT_EQ(card.vip.active_level, 0);
	EXPECT_EQ(card.svip.year, 0);
	EXPECT_EQ(card.svip.active_level, 4);
	EXPECT_TRUE(card.gap_luck.isFull);
	EXPECT_EQ(card.achievementWall.list, (std::list<std::string>{"a", "b"}));
	EXPECT_EQ(card.levels.front().title_color, "#ff0000");
	EXPECT_EQ(card.levels.front().gap.percent, 40);

	PK_ApiResult envelope;
	PK::ReadApiResult(json(R"({"ec":5,"em":"e","timesec":1700000000123.9,"isHvu":true})"),
			  envelope);
	EXPECT_EQ(envelope.ec, 5);
	// The fraction is cut off, not rounded: 1700000000123.9 gives 123 at the end and not 124.
	EXPECT_EQ(envelope.timesec, 1700000000123);
	EXPECT_TRUE(envelope.isHvu);
}

// Walks the edges of the conversion from double. 2^32 + 1 and 2^63 pass whole, and so does
// 18446744073709549568, which is 2^64 - 2048 and the largest double below 2^64. From 2^64 on, and
// for negative values, NaN and infinity, the result is 0, because converting such a double to
// uint64_t directly is undefined in C++.
TEST_F(PkTest, UnsignedFieldsFromFloatingValues)
{
	struct Case {
		double value;
		uint64_t expected;
	};
	const Case cases[] = {{4294967297.0, 4294967297ull},
			      {9223372036854775808.0, 9223372036854775808ull},
			      {18446744073709549568.0, 18446744073709549568ull},
			      {18446744073709551616.0, 0},
			      {-1.0, 0},
			      {NAN, 0},
			      {INFINITY, 0}};
	for (const Case &c : cases) {
		// Built by hand because JSON text has no spelling for NaN or infinity.
		std::unique_ptr<cJSON, PK::Json::TreeDeleter> n(cJSON_CreateNumber(c.value));
		EXPECT_EQ(PK::Json::Uint64Value(n.get()), c.expected) << c.value;
	}
}

// Requests the same configuration twice and expects the same paths both times, with the files
// fetched in the first round and reused in the second.
TEST_F(PkTest, ConfigurationPicturesAreFetchedOnceAndStayInTheFolder)
{
	const std::string jpeg = "\xff\xd8\xff\xe0 picture bytes";
	ASSERT_TRUE(ls().put_file("pk/avatar.jpg", jpeg));
	ASSERT_TRUE(ls().put_file("pk/btn.png", jpeg));
	ASSERT_TRUE(ls().put_file("pk/x", jpeg));
	std::string image = ls().image_url("/pk/");
	std::string dir = head_dir();
	ASSERT_FALSE(dir.empty());
	// Mixes pictures that can be fetched with ones that cannot: a plain http address, a relative
	// path and a name without a slash. The whole reply must still succeed, with three buttons.
	std::string body = R"({"ec":0,"data":{"avatar_url":")" + image + R"(avatar.jpg",
		"pkBtnData":[{"pkType":1,"img":")" +
			   image + R"(btn.png",
		  "subBtn":[{"img":")" +
			   image + R"(x"},{"img":"http://img.tavi.test/pk/plain.png"}]},
		 {"pkType":2,"img":"../../../etc/passwd"},{"pkType":3,"img":"no-slash"}]}})";
	reply("/zub/arena/config", body);
	for (int round = 0; round < 2; round++) {
		// Makes wait(1) wait for this round's event and not return on that of the round before.
		receiver->clear();
		api().PKConfig();
		ASSERT_TRUE(receiver->wait(1));
		PkEvent e = receiver->events().at(0);
		ASSERT_EQ(e.retCode, 0);
		EXPECT_EQ(e.config.avatarFile, dir + "avatar.jpg");
		ASSERT_EQ(e.config.pkBtnData.size(), 3u);
		const auto &first = e.config.pkBtnData.front();
		EXPECT_EQ(first.imgFile, dir + "btn.png");
		EXPECT_EQ(first.subBtn.front().imgFile, dir + "x.png") << "no extension";
		/* Plain http is refused: the path is stored, no file is made. */
		EXPECT_EQ(first.subBtn.back().imgFile, dir + "plain.png");
		EXPECT_FALSE(Exists(dir + "plain.png"));
		auto hostile = std::next(e.config.pkBtnData.begin());
		// Only the part after the last "/" is used, and a name without an extension gets ".png":
		// "../../../etc/passwd" becomes "passwd.png" inside the folder.
		EXPECT_EQ(hostile->imgFile, dir + "passwd.png");
		EXPECT_EQ(e.config.pkBtnData.back().imgFile, "")
		    << "a URL without '/' names no file";
		for (const char *name : {"avatar.jpg", "btn.png", "x.png"}) {
			// Read in binary and compared in full, so a cut or altered download would show in
			// either round.
			std::ifstream in(dir + name, std::ios::binary);
			std::string bytes((std::istreambuf_iterator<char>(in)), {});
			EXPECT_EQ(bytes, jpeg) << name;
		}
	}
	int fetches = 0;
	// Each comparison adds 0 or 1. avatar.jpg, btn.png and x make 3; fetching them again in the
	// second round would make 6.
	for (const StandInRequest &r : ls().journal())
		fetches += r.method == "GET";
	EXPECT_EQ(fetches, 3) << "one fetch per picture over both calls";

	/* Names that would leave the folder or carry other characters. */
	for (const char *url : {"https://img.tavi.test/a/..", "https://img.tavi.test/a/b c.png",
				"https://img.tavi.test/a/%2e%2e%2fx.png"}) {
		std::string path = PK::FetchConfigPicture(url);
		// Such a name is replaced rather than refused, so a path does come back.
		ASSERT_FALSE(path.empty()) << url;
		// The path must begin with the folder and have no further "/" after it, which leaves a
		// single name directly inside.
		EXPECT_EQ(path.compare(0, dir.size(), dir), 0) << path;
		EXPECT_EQ(path.find('/', dir.size()), std::string::npos) << path;
	}
}
