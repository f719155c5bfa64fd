/* bench-pk-messages [N]: parses and emits a three-group "RoundPkInfo" message with MVP
 * information N times (default 100000) through PKApi's message dispatch, beside Python's
 * json.loads with the same field walk over the same text in the same run; prints messages
 * per second of both and their ratio. */
#include "pk-api.h"

#include "peer-process.h"

#include "util/base.h"

#include <cJSON.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// Returns one group object as JSON text, with i spliced into msgid, taviid, roomid and nick:
// Group(2) gives "m2", "102", "202". The line breaks inside the raw literal fall between JSON
// tokens, so they parse as whitespace, and they count in the message size printed at the end.
std::string Group(int i)
{
	std::string n = std::to_string(i);
	return R"({"msgid":"m)" + n + R"(","taviid":"10)" + n + R"(","roomid":"20)" + n +
	       R"(","v":"3","nick":"主播)" + n +
	       R"(","units":[{"type":"RoundPkInfo","uploadTraceData":1,"RoundPkInfo.roundPkInfo":{
	"stage":2,"status":1,"resourceUrl":"https://img.tavi.test/pk/res.zip","time":300,
	"score":12045,"oppScore":9981,"strikeTimes":1.5,"round":2,"ret":0,"firstBlood":1,
	"starRet":[1,0],"oppRet":[0,1],"strikeRemainTime":40,"strikeTotalTime":60,
	"firstBloodTimes":2.0,"firstBloodText":"一血","firstBloodAction":"tavi://pk/blood",
	"timestamp":1765700000,"isLimitTime":0,"mvpInfo":{"mvpTitle":"MVP","mvpTitleDesc":"贡献最高",
	"svgaUrl":"https://img.tavi.test/pk/mvp.svga","percentDesc":"62%",
	"leftRank":[{"taviid":"1","avatarBorder":"b","score":"900","avatar":"a1","cardGoto":"g"},
	{"taviid":"2","avatarBorder":"b","score":"800","avatar":"a2","cardGoto":"g"},
	{"taviid":"3","avatarBorder":"b","score":"700","avatar":"a3","cardGoto":"g"}],
	"rightRank":[{"taviid":"4","avatarBorder":"b","score":"600","avatar":"a4","cardGoto":"g"},
	{"taviid":"5","avatarBorder":"b","score":"500","avatar":"a5","cardGoto":"g"},
	{"taviid":"6","avatarBorder":"b","score":"400","avatar":"a6","cardGoto":"g"}]}}}],
	"is_broadcast_msg":0,"needUploadMsgId":1})";
}

} // namespace

int main(int argc, char **argv)
{
	// atol gives 0 for text that is no number, so such an argument falls back to the default just
	// as a negative one does.
	long count = argc > 1 ? std::atol(argv[1]) : 100000;
	if (count <= 0)
		count = 100000;
	std::string message = R"({"type":"group","server_time":1765700000,"groups":[)" + Group(1) +
			      "," + Group(2) + "," + Group(3) + "]}";

	/* The parser's debug line goes to a handler that drops it: no terminal is measured. */
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	PKApi &api = Singleton<PKApi>::get_instance();
	long groups = 0;
	// The direct connection runs the lambda inside the emit, so groups is counted without an event
	// loop, and main starts none.
	QObject::connect(
	    &api, &PKApi::signal_im_RoundPkInfo, &api,
	    [&](PK::IM_MSG::RoundPkInfo::MainStruct data) { groups += data.groups.size(); },
	    Qt::DirectConnection);
	auto start = std::chrono::steady_clock::now();
	for (long i = 0; i < count; i++) {
		// The parse stays inside the timed loop because json.loads starts from text as well; the
		// loop owns the tree and frees it after each dispatch.
		cJSON *root = cJSON_Parse(message.c_str());
		api.HandleImMessage("RoundPkInfo", root);
		cJSON_Delete(root);
	}
	double ours =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// Each message carries three groups, so 100000 messages must yield 300000; a lower count would
	// mean the time covers less than the full work.
	if (groups != 3 * count) {
		std::fprintf(stderr, "PKApi emitted %ld groups, expected %ld\n", groups, 3 * count);
		return 1;
	}

	std::string text_file = "/tmp/bench-pk-messages-" + std::to_string(getpid()) + ".json";
	// The unnamed stream is destroyed at the end of this statement, which flushes and closes the
	// file before python3 opens it.
	std::ofstream(text_file) << message;
	peer::Result py =
	    peer::run({"python3", PK_WALK_SCRIPT, std::to_string(count), text_file}, 600000);
	std::remove(text_file.c_str());
	// The script's output is read as elapsed seconds. A failed run and output without a number
	// both give 0 and end in the error below.
	double theirs = py.ok() ? std::atof(py.output.c_str()) : 0;
	if (theirs <= 0) {
		std::fprintf(stderr, "python3 did not run: %s\n", py.output.c_str());
		return 1;
	}
	std::printf("messages: %ld (3 groups, MVP information, %zu bytes each)\n", count,
		    message.size());
	std::printf("PKApi parse and emit:          %10.0f messages/s\n", count / ours);
	std::printf("python3 json.loads and walk:   %10.0f messages/s\n", count / theirs);
	// The count cancels out of the two rates: 2 s here against 5 s in Python gives 2.50, so above
	// 1 PKApi is faster.
	std::printf("ratio (PKApi / python3):       %10.2f\n", theirs / ours);
	return 0;
}
