/* PKApi's queued requests against the live-service stand-in: what each of the eighteen
 * sends and reports, the answers with an error or without data, the network down. */
#include "pk-fixture.h"

#include <QtGlobal>

#include <functional>

namespace
{

using Fields = std::vector<std::pair<std::string, std::string>>;

struct RequestCase {
	const char *name;
	std::function<void(PKApi &)> call;
	const char *path;
	Fields fields;
	const char *signal;
	int requestId;        /* onPKRequestResult only */
	const char *taviid;   /* onPKRequestResult only */
	const char *log_line; /* at 250, null when the request writes none */
};

// The table is built on the first call and shared afterwards. Its row order matters: the
// network-down test queues the rows from top to bottom and matches the reports by index.
const std::vector<RequestCase> &Cases()
{
	// Nineteen rows cover eighteen requests, as Apply has two: with playAgain 1 the form leaves
	// out the type, although 3 is passed, and with playAgain 0 it carries type 3. The keyword
	// "a&b=c d" holds characters that would split the form if they were sent unencoded.
	static const std::vector<RequestCase> cases = {
	    {"Setting",
	     [](PKApi &a) { a.Setting(2); },
	     "/zub/arena/setting",
	     {{"type", "2"}},
	     "onPKRequestResult",
	     513,
	     kOwnId,
	     nullptr},
	    {"SearchList",
	     [](PKApi &a) { a.SearchList(1, "a&b=c d"); },
	     "/zub/arena/searchList",
	     {{"pkType", "1"}, {"keyword", "a&b=c d"}},
	     "onPKSearchListResult",
	     0,
	     "",
	     "PKApi::SearchList, 0, "},
	    {"Confirm",
	     [](PKApi &a) { a.Confirm("1001", "2002", 1, 3, 0); },
	     "/zub/arena/confirm",
	     {{"frTaviid", kOwnId},
	      {"frRoomid", kOwnRoom},
	      {"toTaviid", "1001"},
	      {"toRoomid", "2002"},
	      {"pkType", "1"},
	      {"type", "3"},
	      {"playAgain", "0"}},
	     "onPKRequestResult",
	     507,
	     "1001",
	     "PKApi::Confirm, 0, "},
	    {"ApplyPlayAgain",
	     [](PKApi &a) { a.Apply("1001", "2002", 1, 3, 1); },
	     "/zub/arena/apply",
	     {{"frTaviid", kOwnId},
	      {"frRoomid", kOwnRoom},
	      {"toTaviid", "1001"},
	      {"toRoomid", "2002"},
	      {"pkType", "1"},
	      {"playAgain", "1"}},
	     "onPKRequestResult",
	     505,
	     "1001",
	     "PKApi::Apply, 0, "},
	    {"Apply",
	     [](PKApi &a) { a.Apply("1001", "2002", 1, 3, 0); },
	     "/zub/arena/apply",
	     {{"frTaviid", kOwnId},
	      {"frRoomid", kOwnRoom},
	      {"toTaviid", "1001"},
	      {"toRoomid", "2002"},
	      {"pkType", "1"},
	      {"type", "3"},
	      {"playAgain", "0"}},
	     "onPKRequestResult",
	     505,
	     "1001",
	     "PKApi::Apply, 0, "},
	    {"ThumbApplyV2",
	     [](PKApi &a) { a.ThumbApplyV2(); },
	     "/zub/arena/thumbApplyV2",
	     {{"roomid", kOwnRoom}},
	     "onPKRequestResult",
	     550,
	     kOwnRoom,
	     nullptr},
	    {"CardV2",
	     [](PKApi &a) { a.CardV2("3003", 1); },
	     "/zub/user/cardV2",
	     {{"remoteid", "3003"}, {"roomid", kOwnRoom}, {"iscache", "1"}},
	     "onPKCardV2Result",
	     0,
	     "",
	     nullptr},
	    {"WaitList",
	     [](PKApi &a) { a.WaitList(4, 2); },
	     "/zub/arena/waitList",
	     {{"pkType", "4"}, {"pushMode", "2"}},
	     "onPKWaitListResult",
	     0,
	     "",
	     "PKApi::WaitList, 0, "},
	    {"RequestRefuse",
	     [](PKApi &a) { a.RequestRefuse("1001", "2002", 5, 1); },
	     "/zub/arena/refuse",
	     {{"frTaviid", kOwnId},
	      {"frRoomid", kOwnRoom},
	      {"toTaviid", "1001"},
	      {"toRoomid", "2002"},
	      {"pkType", "5"},
	      {"playAgain", "1"}},
	     "onPKRequestResult",
	     508,
	     "1001",
	     "PKApi::RequestRefuse, 0, "},
	    {"GetRoundPkInfo",
	     [](PKApi &a) { a.GetRoundPkInfo(); },
	     "/zub/arena/getRoundPkInfo",
	     {{"roomid", kOwnRoom}},
	     "onPKRoundInfoResult",
	     0,
	     "",
	     nullptr},
	    {"Quit",
	     [](PKApi &a) { a.Quit(0, 53, 10); },
	     "/zub/arena/quit",
	     {{"remoteid", kOwnId},
	      {"roomid", kOwnRoom},
	      {"reason", "0"},
	      {"error_code", "53"},
	      {"pkType", "10"}},
	     "onPKRequestResult",
	     512,
	     kOwnId,
	     "PKApi::Quit, 0, "},
	    {"Cancel",
	     [](PKApi &a) { a.Cancel("1001", "2002", 6); },
	     "/zub/arena/cancel",
	     {{"frTaviid", kOwnId},
	      {"frRoomid", kOwnRoom},
	      {"toTaviid", "1001"},
	      {"toRoomid", "2002"},
	      {"pkType", "6"}},
	     "onPKRequestResult",
	     506,
	     "1001",
	     "PKApi::Cancel, 0, "},
	    {"SetUserPkBtnStatus",
	     [](PKApi &a) { a.SetUserPkBtnStatus(7, 8); },
	     "/zub/arena/setUserPkBtnStatus",
	     {{"pkType", "7"}, {"subType", "8"}},
	     "onPKRequestResult",
	     500,
	     "",
	     nullptr},
	    {"CreateDynamicKey",
	     [](PKApi &a) { a.CreateDynamicKey(); },
	     "/zub/live/createDynamicKey",
	     {{"roomid", kOwnRoom}, {"iscache", "0"}},
	     "signal_dynamic_key",
	     0,
	     "",
	     nullptr},
	    {"PKConfig",
	     [](PKApi &a) { a.PKConfig(); },
	     "/zub/arena/config",
	     {{"roomid", kOwnRoom}},
	     "onPKConfigResult",
	     0,
	     "",
	     nullptr},
	    {"RandomApply",
	     [](PKApi &a) { a.RandomApply(9, "home page"); },
	     "/zub/arena/randomApply",
	     {{"roomid", kOwnRoom}, {"pkType", "9"}, {"src", "home page"}},
	     "onPKRequestResult",
	     501,
	     "",
	     "PKApi::RandomApply, 0, "},
	    {"RandomCancel",
	     [](PKApi &a) { a.RandomCancel(9, 2); },
	     "/zub/arena/randomCancel",
	     {{"pkType", "9"}, {"reason", "2"}},
	     "onPKRequestResult",
	     502,
	     "",
	     "PKApi::RandomCancel, 0, "},
	    {"TodayRefuse",
	     [](PKApi &a) { a.TodayRefuse("4004", 1); },
	     "/zub/arena/todayRefuse",
	     {{"taviid", "4004"}, {"isReject", "1"}},
	     "onPKRequestResult",
	     509,
	     "4004",
	     "PKApi::TodayRefuse, 0, "},
	    {"UpdateHeartbeat",
	     [](PKApi &a) { a.UpdateHeartbeat(10); },
	     "/zub/arena/updateHeartbeat",
	     {{"roomid", kOwnRoom}, {"pkType", "10"}},
	     "onPKRequestResult",
	     511,
	     "",
	     nullptr},
	};
	return cases;
}

/* Every line of the Qt debug output while it is installed. */
std::mutex qt_lines_mutex;
// Guarded by qt_lines_mutex, since Qt calls the handler on whichever thread writes the line.
std::vector<std::string> qt_lines;
// A plain function, because qInstallMessageHandler takes a function pointer without state; that is
// why the lines land in a variable of the namespace. Severity and context are dropped and only the
// text is kept.
void CaptureQtLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
	std::lock_guard<std::mutex> lock(qt_lines_mutex);
	qt_lines.push_back(text.toStdString());
}

} // namespace

TEST_F(PkTest, EveryRequestSendsItsFormAndReportsItsSignal)
{
	// Installed once around the whole loop, so the lines of all rows are gathered and judged
	// together at the end.
	qInstallMessageHandler(CaptureQtLine);
	for (const RequestCase &c : Cases()) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(ls().reset());
		receiver->clear();
		log.clear();
		reply(c.path, R"({"ec":0,"em":"","data":{}})");
		c.call(api());
		// The call only queues the request, so the journal and the events are read after the
		// signal has come. Ending the test here also keeps at(0) from reaching into an empty list.
		ASSERT_TRUE(receiver->wait(1));

		std::vector<StandInRequest> sent = posts(c.path);
		ASSERT_EQ(sent.size(), 1u);
		// The session id travels in the query and not in the form. It is percent-encoded: %2F
		// stands for '/' and %26 for '&', which would otherwise start a new parameter.
		EXPECT_EQ(sent[0].target, std::string(c.path) + "?sessionid=s3ss%2Fion%26id");
		EXPECT_EQ(sent[0].content_type, "application/x-www-form-urlencoded;charset=UTF8");
		// Comparing whole lists also catches a field that is extra, doubled or out of order. The
		// body is decoded first, so "home page" is compared as plain text whatever encoding its
		// space had.
		EXPECT_EQ(DecodeForm(sent[0].body), c.fields);

		PkEvent e = receiver->events().at(0);
		EXPECT_EQ(e.signal, c.signal);
		EXPECT_TRUE(e.on_receiver_thread);
		EXPECT_EQ(e.retCode, 0);
		EXPECT_EQ(e.errorDesc, "");
		if (e.signal == "onPKRequestResult") {
			EXPECT_EQ(e.url, c.path);
			EXPECT_EQ(e.requestId, c.requestId);
			EXPECT_EQ(e.taviid, c.taviid);
		}
		// The lines at 250 are counted as well as searched, because a search alone would not
		// notice a second notice for the same request.
		int notices = 0;
		for (const LogCapture::Line &l : log.lines())
			notices += l.first == 250;
		if (c.log_line) {
			EXPECT_TRUE(log.has(250, c.log_line));
			EXPECT_EQ(notices, 1);
		} else {
			EXPECT_EQ(notices, 0);
		}
		/* The session id reaches no log line. */
		for (const LogCapture::Line &l : log.lines())
			EXPECT_EQ(l.second.find("s3ss"), std::string::npos) << l.second;
	}
	// Null puts Qt's own handler back before the gathered lines are read.
	qInstallMessageHandler(nullptr);
	std::lock_guard<std::mutex> lock(qt_lines_mutex);
	std::vector<std::string> traces;
	// Other Qt output may be among the lines, so only those whose first nine characters are
	// "PlayAgain" are kept. The whole table must leave exactly one.
	for (const std::string &line : qt_lines)
		if (line.compare(0, 9, "PlayAgain") == 0)
			traces.push_back(line);
	ASSERT_EQ(traces.size(), 1u);
	EXPECT_EQ(traces[0], "PlayAgain: frTaviid( 7001 ) frRoomid( 8002 ) toTaviid( 1001 ) "
			     "toRoomid 2002");
}

TEST_F(PkTest, ErrorAnswersAndAnswersWithoutData)
{
	// The refusal is in the JSON: ec 403 has to arrive as retCode and em as errorDesc, and the
	// notice repeats both. The Chinese text shows that UTF-8 survives the way into the signal and
	// the log.
	reply("/zub/arena/confirm", R"({"ec":403,"em":"不能挑战","data":{}})");
	api().Confirm("1001", "2002", 1, 3, 0);
	ASSERT_TRUE(receiver->wait(1));
	PkEvent e = receiver->events().at(0);
	EXPECT_EQ(e.url, "/zub/arena/confirm");
	EXPECT_EQ(e.requestId, 507);
	EXPECT_EQ(e.taviid, "1001");
	EXPECT_EQ(e.retCode, 403);
	EXPECT_EQ(e.errorDesc, "不能挑战");
	EXPECT_TRUE(log.has(250, "PKApi::Confirm, 403, 不能挑战"));

	struct NoData {
		std::function<void(PKApi &)> call;
		const char *path;
		const char *signal;
		int retCode;
	};
	// All four answers have ec 0 and no data. Only the configuration request turns that into -1;
	// the other three still report 0.
	const NoData no_data[] = {
	    {[](PKApi &a) { a.CreateDynamicKey(); }, "/zub/live/createDynamicKey",
	     "signal_dynamic_key", 0},
	    {[](PKApi &a) { a.PKConfig(); }, "/zub/arena/config", "onPKConfigResult", -1},
	    {[](PKApi &a) { a.WaitList(1, 0); }, "/zub/arena/waitList", "onPKWaitListResult", 0},
	    {[](PKApi &a) { a.GetRoundPkInfo(); }, "/zub/arena/getRoundPkInfo",
	     "onPKRoundInfoResult", 0},
	};
	for (const NoData &c : no_data) {
		SCOPED_TRACE(c.path);
		receiver->clear();
		reply(c.path, R"({"ec":0,"em":""})");
		c.call(api());
		ASSERT_TRUE(receiver->wait(1));
		e = receiver->events().at(0);
		EXPECT_EQ(e.signal, c.signal);
		EXPECT_EQ(e.retCode, c.retCode);
		// Checked for each row, whatever its signal: without data there must be neither a key nor
		// any button entry.
		EXPECT_EQ(e.key, "");
		EXPECT_TRUE(e.config.pkBtnData.empty());
	}
	// The log is not cleared in this test, so the line of the first row can still be found after
	// the loop. It stands at 400 although that row reported retCode 0.
	EXPECT_TRUE(log.has(400, "signal_dynamic_key: 0, "));

	/* The key itself is delivered and never logged. */
	receiver->clear();
	reply("/zub/live/createDynamicKey", R"({"ec":0,"data":{"dynamic_key":"k-123"}})");
	api().CreateDynamicKey();
	ASSERT_TRUE(receiver->wait(1));
	EXPECT_EQ(receiver->events().at(0).key, "k-123");
	for (const LogCapture::Line &l : log.lines())
		EXPECT_EQ(l.second.find("k-123"), std::string::npos);
}

TEST_F(PkTest, RepliesThatAreNoAnswerGiveMinusOne)
{
	// In turn: nothing at all, text that is not JSON, valid JSON without ec, and JSON cut off
	// before the value. The third has an em, yet errorDesc must stay empty, so no text is taken
	// from a reply that lacks ec.
	const char *bodies[] = {"", "not json", R"({"em":"no ec"})", R"({"ec":)"};
	for (const char *body : bodies) {
		SCOPED_TRACE(body);
		receiver->clear();
		ASSERT_TRUE(ls().reset());
		reply("/zub/arena/quit", body);
		api().Quit(1, 2, 3);
		ASSERT_TRUE(receiver->wait(1));
		EXPECT_EQ(receiver->events().at(0).retCode, -1);
		EXPECT_EQ(receiver->events().at(0).errorDesc, "");
	}
	receiver->clear();
	// The body alone would mean success. The HTTP status 500 outweighs it, so -1 is expected and
	// not the 0 of ec.
	reply("/zub/arena/quit", R"({"ec":0})", 500);
	api().Quit(1, 2, 3);
	ASSERT_TRUE(receiver->wait(1));
	EXPECT_EQ(receiver->events().at(0).retCode, -1);
	EXPECT_TRUE(log.has(250, "PKApi::Quit, -1, "));
}

TEST_F(PkTest, TheThirteenMetaTypesAreRegisteredUnderTheirNames)
{
	// Called for its effect: the names must be registered by the time the API object has been
	// handed out.
	api();
	// Qt finds the argument types of a queued signal by the text of their names, so the spelling
	// counts, including "string" without a namespace.
	const char *names[] = {"PK::API::PK_Config::Data",
			       "string",
			       "PK_Wait_BtnList",
			       "PK_SearchList",
			       "PK_RoundPkInfo",
			       "PK_CardV2",
			       "PkActivityData",
			       "StarPkMatchSuccessData",
			       "PK::IM_MSG::StarPkArenaLink_Apply::MainStruct",
			       "PK::IM_MSG::StarPkLinkSuccess::MainStruct",
			       "PK::IM_MSG::StarPkLink_Stop::MainStruct",
			       "PK::IM_MSG::RoundPkInfo::MainStruct",
			       "PK::IM_MSG::StarPkArenaLink_PlayAgain::MainStruct"};
	int previous = 0;
	for (const char *name : names) {
		SCOPED_TRACE(name);
		int id = QMetaType::type(name);
		// An unregistered name gives UnknownType, and creating a value below needs a real id, so
		// the test ends here.
		ASSERT_NE(id, QMetaType::UnknownType);
		/* Registered in this order (the byte string may have an earlier id of its own). */
		if (std::string(name) != "string") {
			// Qt gives out the ids of user types upwards, so growing ids show the order of
			// registration. Gaps between them are allowed.
			EXPECT_GT(id, previous);
			previous = id;
		}
		// With no source to copy from, create() default-constructs a value; together with
		// destroy() this shows that the id leads to a working type. Both calls need the same id.
		void *copy = QMetaType::create(id);
		EXPECT_NE(copy, nullptr);
		QMetaType::destroy(id, copy);
	}
}

/* Last: it stops the stand-in of this process. */
TEST_F(PkTest, NetworkDownStillReportsEveryRequestInQueueOrder)
{
	// From here on nothing answers, so each request has to fail by itself and still report.
	ls().stop();
	for (const RequestCase &c : Cases())
		c.call(api());
	// All rows were queued without a wait in between, so the limit of 60 seconds covers the whole
	// queue and not a single request.
	ASSERT_TRUE(receiver->wait(Cases().size(), 60000));
	std::vector<PkEvent> events = receiver->events();
	ASSERT_EQ(events.size(), Cases().size());
	// Event i must belong to row i. Neighbours with the same signal are told apart by their
	// request id, for example Quit with 512 before Cancel with 506; the two Apply rows share 505
	// and look alike here.
	for (size_t i = 0; i < events.size(); i++) {
		SCOPED_TRACE(Cases()[i].name);
		EXPECT_EQ(events[i].signal, Cases()[i].signal);
		EXPECT_EQ(events[i].retCode, -1);
		if (events[i].signal == "onPKRequestResult")
			EXPECT_EQ(events[i].requestId, Cases()[i].requestId);
	}
	EXPECT_TRUE(log.has(250, "PKApi::Quit, -1, "));
}
