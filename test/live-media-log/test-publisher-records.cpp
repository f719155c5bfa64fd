/* The publisher log's records: golden texts of every record kind from a scripted event
 * source, the records without a source, changes across a 32-bit wrap, the CPU probe's
 * first answer, the zero-send test, the written-once start and stop records, and the
 * collector and two stop writers posting at once. */
#include "media-log-fixture.h"
#include "publisher-log-fixture.h"

#include "push-types.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

namespace
{

/* A push URL whose stream key and separators show where the URL is encoded. */
constexpr const char *kUrl = "rtmp://127.0.0.1:1935/live/room9?sign=a b~&k=v";

std::vector<std::string> fields(std::string record)
{
	std::vector<std::string> out;
	record = record.substr(1, record.size() - 2);
	std::stringstream in(record);
	std::string field;
	while (std::getline(in, field, ','))
		out.push_back(field);
	return out;
}

PusherParams sizes()
{
	PusherParams params;
	params.encodeParam.EncodeWidth = 960;
	params.encodeParam.EncodeHeight = 540;
	params.outputWidth = 1920;
	params.outputHeight = 1080;
	return params;
}

class PublisherRecords : public ::testing::Test
{
      protected:
	void SetUp() override { ClearLoggedLines(); }
	FixedHost host_;
	PostRecorder recorder_;
};

} // namespace

TEST_F(PublisherRecords, GoldenRecordsFromEveryPosition)
{
	ScriptedEvent event;
	zub_publisher_log v2("nonConf", "9001", 77, 5, false, 121, 3, IdleClock());
	v2.SetPublisherEvent(&event);
	v2.SetPushSizes(sizes());
	/* Two watch records: the second shows changes between two samples. */
	v2.WritePushWatchV2();
	const std::string watch2 = v2.WritePushWatchV2();
	EXPECT_EQ(watch2, Golden("v2-push-watch.txt", watch2));
	v2.WritePushStartV2(kUrl);
	v2.WritePushStopV2(-3);

	ScriptedEvent event3;
	zub_publisher_log v3("AgoraMaster", "9002", 78, 5, true, 117, 4, IdleClock());
	v3.SetPublisherEvent(&event3);
	v3.SetPushSizes(sizes());
	v3.WritePushWatchV3();
	const std::string watch3 = v3.WritePushWatchV3();
	EXPECT_EQ(watch3, Golden("v3-push-watch.txt", watch3));
	v3.WritePushStartV3(kUrl, 640, 360);
	v3.WritePushStopV3(5);

	const std::vector<PostedRecord> posted = recorder_.posted();
	ASSERT_EQ(posted.size(), 6u);
	std::string texts;
	for (const PostedRecord &p : posted)
		texts += p.type + "\n" + p.form + "\n" + p.sign + "\n";
	EXPECT_EQ(texts, Golden("start-stop-records.txt", texts));
	/* The v2 watch batch went out with the stop, signed over itself. */
	EXPECT_EQ(posted[1].type, "v2.pushWatch");
	EXPECT_EQ(posted[1].sign, "none");
	EXPECT_EQ(posted[4].type, "v3.pushWatch");
	/* The v3 watch record logs the change of the bytes sent, not the record. */
	EXPECT_FALSE(LinesWith("[zub-publisher-log] print sensize:7").empty());
	for (const LoggedLine &l : LoggedLines())
		EXPECT_EQ(l.text.find("room9"), std::string::npos) << l.text;
}

TEST_F(PublisherRecords, WithoutSourceRecordsStayWellFormed)
{
	zub_publisher_log v2("nonConf", "9001", 77, 5, false, 111, 0, IdleClock());
	const std::vector<std::string> watch = fields(v2.WritePushWatchV2());
	ASSERT_EQ(watch.size(), 77u);
	EXPECT_EQ(watch[11], "0");             /* bytes sent */
	EXPECT_EQ(watch[32], "1");             /* 111 / 100 */
	EXPECT_EQ(watch[37], "[(0)]");
	EXPECT_EQ(watch[76], "0 ");            /* the blank before the brace */
	v2.WritePushStartV2("rtmp://h/a");
	v2.WritePushStopV2(0);

	zub_publisher_log v3("AgoraMaster", "9002", 78, 5, true, 117, 0, IdleClock());
	const std::vector<std::string> watch3 = fields(v3.WritePushWatchV3());
	ASSERT_EQ(watch3.size(), 68u);
	EXPECT_EQ(watch3[25], "");             /* position 26 */
	EXPECT_EQ(watch3[26], "");             /* position 15 */
	v3.WritePushStartV3("rtmp://h/a", 1, 2);
	v3.WritePushStopV3(0);

	const std::vector<PostedRecord> posted = recorder_.posted();
	ASSERT_EQ(posted.size(), 6u);
	EXPECT_EQ(fields(posted[0].form)[1], "0.0.0.0"); /* v2 start */
	EXPECT_EQ(fields(posted[2].form)[3], "0");       /* v2 stop */
	EXPECT_EQ(fields(posted[3].form)[4], "0.0.0.0"); /* v3 start */
	EXPECT_EQ(fields(posted[5].form)[3], "");        /* v3 stop */
}

TEST_F(PublisherRecords, ChangesCountFromZeroAndAcrossTheWrap)
{
	BytesEvent event;
	zub_publisher_log log("nonConf", "1", 1, 5, false, 111, 0, IdleClock());
	log.SetPublisherEvent(&event);
	struct Step {
		int64_t bytes;
		const char *change;
	};
	/* The 32-bit total size reaches the log widened with its sign. */
	const Step steps[] = {{1000, "1000"},
			      {4294967290LL, "4294966290"},
			      {4294967296LL + 10, "16"},
			      {-6, "4294967280"},
			      {10, "16"}};
	for (const Step &s : steps) {
		event.bytes = s.bytes;
		EXPECT_EQ(fields(log.WritePushWatchV2())[11], s.change) << s.bytes;
	}
}

TEST(PublisherProbes, FirstCpuAnswerPrintsAsTheirFormatsSay)
{
	FixedHost host(-1);
	zub_publisher_log v2("nonConf", "1", 1, 5, false, 111, 0, IdleClock());
	EXPECT_EQ(fields(v2.WritePushWatchV2())[14], "4294967295");
	zub_publisher_log v3("AgoraMaster", "1", 1, 5, true, 111, 0, IdleClock());
	EXPECT_EQ(fields(v3.WritePushWatchV3())[7], "0");
}

TEST_F(PublisherRecords, BusinessTypesOfTheRtmpPushGiveOne)
{
	for (int business : {121, 111}) {
		zub_publisher_log log("nonConf", "1", 1, 5, false, business, 0, IdleClock());
		EXPECT_EQ(fields(log.WritePushWatchV2())[32], "1") << business;
	}
}

TEST_F(PublisherRecords, ZeroSendReportsOnceAndResets)
{
	BytesEvent event;
	CountingSink sink;
	zub_publisher_log log("nonConf", "1", 1, 5, false, 111, 0, IdleClock());
	log.SetPublisherEvent(&event);
	log.SetEventSource(&sink);
	for (int i = 0; i < 3; i++)
		log.WritePushWatchV2();
	EXPECT_EQ(sink.reports.load(), 0);
	log.WritePushWatchV2();
	EXPECT_EQ(sink.reports.load(), 1);
	EXPECT_EQ(LinesWith("Repord Push Zero Error").size(), 1u);
	log.WritePushWatchV2();
	log.WritePushWatchV2();
	EXPECT_EQ(sink.reports.load(), 1);
	EXPECT_EQ(LinesWith("=======V2PushWatch SendSize 0, count:5").size(), 1u);
	EXPECT_EQ(LinesWith("=======V2PushWatch SendSize 0, count:6").size(), 1u);
	event.bytes = 100;
	log.WritePushWatchV2();
	event.bytes = 100;
	ClearLoggedLines();
	log.WritePushWatchV2();
	EXPECT_EQ(LinesWith("=======V2PushWatch SendSize 0, count:1").size(), 1u);
	for (int i = 0; i < 4; i++)
		log.WritePushWatchV2();
	EXPECT_EQ(sink.reports.load(), 1) << "the sink is told once per collector";

	/* v3 never reports. */
	CountingSink sink3;
	zub_publisher_log v3("AgoraMaster", "1", 1, 5, true, 117, 0, IdleClock());
	v3.SetPublisherEvent(&event);
	v3.SetEventSource(&sink3);
	for (int i = 0; i < 6; i++)
		v3.WritePushWatchV3();
	EXPECT_EQ(sink3.reports.load(), 0);
}

TEST_F(PublisherRecords, StartAndStopAreWrittenOnce)
{
	zub_publisher_log log("nonConf", "1", 1, 5, false, 111, 0, IdleClock());
	/* Stop without start: no duration, empty form URL, "0" signed. */
	log.WritePushStopV2(7);
	log.WritePushStopV2(8);
	log.WritePushStartV2("rtmp://h/a");
	log.WritePushStartV2("rtmp://h/b");
	const std::vector<PostedRecord> posted = recorder_.posted();
	ASSERT_EQ(posted.size(), 2u);
	EXPECT_EQ(posted[0].type, "v2.pushStop");
	const std::vector<std::string> form = fields(posted[0].form);
	const std::vector<std::string> sign = fields(posted[0].sign);
	EXPECT_EQ(form[1], "7");
	EXPECT_EQ(form[4], "");
	EXPECT_EQ(sign[4], "0");
	EXPECT_EQ(form[6], "-1");
	EXPECT_EQ(posted[1].type, "v2.pushStart");
	EXPECT_EQ(fields(posted[1].sign)[8], "rtmp://h/a");
}

TEST_F(PublisherRecords, LongUrlIsNotCut)
{
	const std::string url = "rtmp://h/live/" + std::string(3000, 'k');
	zub_publisher_log log("nonConf", "1", 1, 5, false, 111, 0, IdleClock());
	log.WritePushStartV2(url.c_str());
	const std::vector<PostedRecord> posted = recorder_.posted();
	ASSERT_EQ(posted.size(), 1u);
	EXPECT_EQ(fields(posted[0].sign)[8], url);
	EXPECT_EQ(posted[0].sign.back(), '}');
}

TEST_F(PublisherRecords, CollectorAndTwoStopWritersLoseAndDoubleNothing)
{
	ScriptedEvent event;
	/* A clock that runs as fast as the collector passes. */
	VirtualClock clock(4000000000u);
	{
		zub_publisher_log log("nonConf", "1", 1, 5, false, 111, 0, clock.clock());
		log.SetPublisherEvent(&event);
		while (event.calls_of(42) < 40)
			std::this_thread::yield();
		std::thread a([&log]() { log.WritePushStopV2(1); });
		std::thread b([&log]() { log.WritePushStopV3(2); });
		a.join();
		b.join();
		while (event.calls_of(42) < 60)
			std::this_thread::yield();
	}
	/* Field 4 of each watch record is position 42, one call per record: the records
	 * posted must be the first ones written, each once. */
	std::vector<int> delays;
	for (const PostedRecord &p : recorder_.posted()) {
		if (p.type != "v2.pushWatch")
			continue;
		size_t start = 0;
		while (start < p.form.size()) {
			const size_t end = p.form.find(" }", start);
			ASSERT_NE(end, std::string::npos);
			delays.push_back(std::stoi(fields(p.form.substr(start, end + 2 - start))[3]));
			start = end + 2;
		}
	}
	ASSERT_GE(delays.size(), 40u);
	for (size_t i = 0; i < delays.size(); i++)
		ASSERT_EQ(delays[i], 42000 + 7 * (int)i) << "record " << i;
}
