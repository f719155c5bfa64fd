/* The viewer operations and the room chat message against the live-service stand-in:
 * answers and their log lines, the query's order and decoded values, and the request
 * that is never sent. */
#include "chat-test-service.h"
#include "log-capture.h"
#include "user-operation-requests.h"

#include <functional>

namespace
{

using Operation = std::function<int(const char *remoteid, std::string &message)>;

// One operation as the tables below drive it: the request path, the start of its log lines, and a
// call with session and room already filled in.
struct Named {
	const char *path;
	const char *prefix;
	Operation call;
};

// The characters +, /, = and the blank in the room change meaning in a query unless they are
// escaped, so a missing escape shows up in the decoded values.
const std::string kSession = "s+1/=";
const std::string kRoom = "r 7";

std::vector<Named> Operations()
{
	// Adapts the five viewer functions, which share one signature, to Operation. The inner lambda
	// copies fn because it is stored in the returned table and outlives this call.
	auto viewer = [](int (*fn)(const std::string &, const std::string &, const char *,
				   std::string &)) {
		return [fn](const char *remoteid, std::string &message) {
			return fn(kSession, kRoom, remoteid, message);
		};
	};
	return {
	    {"/zub/user/follow", "request user game failed", viewer(UserFollow)},
	    {"/zub/user/unfollow", "request user game failed", viewer(UserUnfollow)},
	    {"/zub/user/ban", "request user game failed", viewer(UserBan)},
	    {"/zub/user/unban", "request user game failed", viewer(UserUnban)},
	    {"/zub/user/kick", "request user game failed", viewer(UserKick)},
	    {"/zub/user/sendMsg", "send msg failed",
	     [](const char *text, std::string &message) {
		     // Here the operation's first argument is the chat text instead of a viewer id.
		     return SendRoomMsg(kSession, kRoom, text, message);
	     }},
	};
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on with its next
// statement.
void Reply(const char *path, int status, const std::string &body)
{
	StandInScript script;
	script.path = path;
	script.status = status;
	script.body = body;
	ASSERT_TRUE(chattest::service().script(script));
}

} // namespace

TEST(UserRequests, AnswersGiveTheirResultsMessagesAndLogLines)
{
	// Each operation runs through all nine cases. Starting the message at "before" shows whether a
	// call wrote to it: only an em that is a string replaces it. Where em is missing or a number,
	// the log line carries the old message, hence "info:before". The 500 case has a body with ec 0
	// and still fails, so a good body does not make up for a bad status.
	struct Case {
		const char *what;
		int status;
		std::string body;
		int result;
		std::string message; /* after the call, starting from "before" */
		std::string line;    /* after the prefix and a blank; empty: none */
	} cases[] = {
	    {"ec 0", 200, R"({"ec":0,"em":"ignored"})", 0, "before", ""},
	    {"ec 403 with em", 200, R"({"ec":403,"em":"没有权限"})", -1, "没有权限",
	     "ec:403, info:没有权限"},
	    {"ec 403 without em", 200, R"({"ec":403})", -1, "before", "ec:403, info:before"},
	    {"ec 403 with a number as em", 200, R"({"ec":403,"em":5})", -1, "before",
	     "ec:403, info:before"},
	    /* A 304 passes the status check; over HTTP it carries no body (a 304 with a
	     * body is the envelope check's own case, tested with the games requests). */
	    {"304", 304, R"({"ec":0})", -1, "before", "response empty"},
	    {"500", 500, R"({"ec":0})", -1, "before", "error:0"},
	    {"an empty body", 200, "", -1, "before", "response empty"},
	    {"not JSON", 200, "<html>", -1, "before", "response parse failed"},
	    {"no ec", 200, R"({"em":"x"})", -1, "before", "none ec Item"},
	};
	for (const Named &op : Operations()) {
		for (const Case &c : cases) {
			// Clears the script and requests of the previous case, so it has to come before Reply.
			ASSERT_TRUE(chattest::service().reset());
			Reply(op.path, c.status, c.body);
			LogCapture log;
			std::string message = "before";
			EXPECT_EQ(op.call("42", message), c.result) << op.path << ": " << c.what;
			EXPECT_EQ(message, c.message) << op.path << ": " << c.what;
			// Success must leave no line with the operation's prefix; a failure must leave exactly
			// the prefix, a blank and the expected text at debug level.
			if (c.line.empty())
				EXPECT_FALSE(log.has_prefix(op.prefix)) << op.path << ": " << c.what;
			else
				EXPECT_TRUE(log.has(LOG_DEBUG, std::string(op.prefix) + " " + c.line))
				    << op.path << ": " << c.what;
		}
	}
}

TEST(UserRequests, TheQueryKeepsItsOrderAndItsValues)
{
	// Unescaped, & would start a new parameter, # would end the query, and + would be read as a
	// blank. The last character covers text outside ASCII.
	const std::string text = "a&b #+c 中";
	for (const Named &op : Operations()) {
		ASSERT_TRUE(chattest::service().reset());
		Reply(op.path, 200, R"({"ec":0})");
		std::string message;
		const bool chat = std::string(op.path) == "/zub/user/sendMsg";
		EXPECT_EQ(op.call(chat ? text.c_str() : "v=1&x", message), 0) << op.path;
		const std::vector<StandInRequest> journal = chattest::service().journal();
		ASSERT_EQ(journal.size(), 1u) << op.path;
		const StandInRequest &r = journal[0];
		EXPECT_EQ(r.method, "GET");
		// The target still holds the raw query, so only the part before the question mark is
		// compared with the path.
		EXPECT_EQ(r.target.substr(0, r.target.find('?')), op.path);
		// A vector of pairs, not a map, so that the comparison also fails on a changed order or a
		// repeated parameter.
		const std::vector<std::pair<std::string, std::string>> query = {
		    {"roomid", kRoom},
		    {"sessionid", kSession},
		    {chat ? "text" : "remoteid", chat ? text : "v=1&x"}};
		EXPECT_EQ(r.query, query) << r.target;
	}
}

TEST(UserRequests, NoViewerIdSendsNothing)
{
	ASSERT_TRUE(chattest::service().reset());
	LogCapture log;
	std::string message = "before";
	// Without an id the call gives up before sending: -1, the message untouched and one log line.
	// The shared function and a wrapper around it are both tried, hence the count of 2 and the
	// empty journal.
	EXPECT_EQ(RequestUserOperation("/zub/user/kick", kSession, kRoom, nullptr, message), -1);
	EXPECT_EQ(UserFollow(kSession, kRoom, nullptr, message), -1);
	EXPECT_EQ(message, "before");
	EXPECT_EQ(log.count(LOG_DEBUG, "request user game failed none request"), 2);
	EXPECT_TRUE(chattest::service().journal().empty());
}

/* Unscripted, the stand-in takes the chat line of a signed-in room as the service does and
 * refuses any other session with its reason. */
TEST(UserRequests, TheStandInTakesTheChatLineOfASignedInRoom)
{
	ASSERT_TRUE(chattest::service().reset());
	StandInAccount account;
	account.taviid = "5001";
	account.session_id = kSession;
	// The account ties this session to this one room. Below, an unknown session is refused with a
	// reason, and the right session with room "r 8" is refused as well.
	account.room_id = kRoom;
	ASSERT_TRUE(chattest::service().add_account(account));
	std::string message = "before";
	EXPECT_EQ(SendRoomMsg(kSession, kRoom, "大家好 & hi", message), 0);
	EXPECT_EQ(message, "before");
	EXPECT_EQ(SendRoomMsg("other", kRoom, "x", message), -1);
	EXPECT_EQ(message, "no such session");
	EXPECT_EQ(SendRoomMsg(kSession, "r 8", "x", message), -1);
	const std::vector<StandInRequest> journal = chattest::service().journal();
	// Refused requests are recorded too, so all three calls are in the journal.
	ASSERT_EQ(journal.size(), 3u);
	EXPECT_EQ(journal[0].status, 200);
	// The text is the last parameter and is compared after decoding, so its blanks and & must
	// arrive as they were typed.
	EXPECT_EQ(journal[0].query.back(),
		  std::make_pair(std::string("text"), std::string("大家好 & hi")));
}
