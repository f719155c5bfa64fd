/* The relay layout text of link mode 6 against golden files, with a fixed clock: an empty
 * seat map, seats 2 and 5, and seat numbers outside 1 to 6; builds on several threads. */
#include "master-fixture.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace
{

int64_t fixed_clock()
{
	// A constant time makes repeated builds identical, so whole texts can be compared.
	return 1700000000123;
}

std::string golden(const char *name)
{
	std::ifstream in(std::string(GOLDEN_DIR) + "/" + name, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), {});
	// Line ends at the end of a golden file are not part of the layout text. A file that cannot be
	// opened reads as empty, so the comparison fails instead of throwing.
	while (!text.empty() && text.back() == '\n')
		text.pop_back();
	return text;
}

class RelayLayout : public MasterTest
{
      protected:
	void SetUp() override
	{
		MasterTest::SetUp();
		RelayLayoutBuilder::Instance().SetClock(fixed_clock);
		manager().SetLinkMode(6, std::string(), nullptr);
	}
	static std::string build()
	{
		std::string text;
		EXPECT_EQ(RelayLayoutBuilder::Instance().Build(text), 0);
		return text;
	}
};

} // namespace

TEST_F(RelayLayout, TextsMatchTheGoldenFiles)
{
	EXPECT_EQ(build(), golden("relay-empty.json"));
	manager().UpdateSeat(2002, 0, 2);
	manager().UpdateSeat(5005, 0, 5);
	EXPECT_EQ(build(), golden("relay-seats-2-5.json"));
	/* Seats outside 1 to 6 show nowhere. */
	manager().UpdateSeat(7000, 0, 0);
	manager().UpdateSeat(7007, 0, 7);
	manager().UpdateSeat(7001, 0, -1);
	// Seats 2, 5, 0, 7 and -1 are all kept in the map; the range is applied only when the text is
	// built.
	EXPECT_EQ(manager().Seats().size(), 5u);
	EXPECT_EQ(build(), golden("relay-seats-2-5.json"));
}

TEST_F(RelayLayout, MidIsReadLikeAtolAndAppendersRefuseNull)
{
	struct Case {
		const char *text;
		const char *mid;
	};
	// As with atol, leading spaces are skipped and reading stops at the first non-digit: "  42abc"
	// gives 42 and "x9" gives 0. Null also counts as 0.
	for (const Case &c : {Case{"  42abc", "\"mid\":\"42\""}, Case{"x9", "\"mid\":\"0\""},
			      Case{nullptr, "\"mid\":\"0\""}}) {
		RelayLayoutBuilder::Instance().SetMid(c.text);
		EXPECT_NE(build().find(c.mid), std::string::npos) << (c.text ? c.text : "null");
	}
	EXPECT_EQ(manager().AppendInfo(nullptr, 1), -1);
	EXPECT_EQ(manager().AppendConf(nullptr, 1), -1);
}

TEST_F(RelayLayout, BuildsOnSeveralThreadsEachKeepTheirOwnText)
{
	manager().UpdateSeat(2002, 0, 2);
	const std::string expected = build();
	std::vector<std::thread> threads;
	// Each thread writes its own int, so no lock is needed, and the totals are read only after the
	// joins. The seats stay unchanged while the threads run, so all 1200 builds must equal the
	// expected text.
	std::vector<int> wrong(4, 0);
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&, t] {
			for (int i = 0; i < 300; i++) {
				std::string text;
				RelayLayoutBuilder::Instance().Build(text);
				wrong[t] += text != expected;
			}
		});
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
