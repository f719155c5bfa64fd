/* The room IM client's rate: the stand-in floods N "group" messages of one chat unit each
 * over its WSS "/ws/im"; CIMtavi decodes them on its worker and dispatches each unit to the
 * program's targets (the link adaptor, no receiver installed, so parsing is all it does).
 * Beside it, in the same run and over the same WSS, a Python websockets client receives the
 * same flood and walks every message with json.loads.  Each side is timed from its first
 * message to its last one handled; prints messages per second and the ratio.
 *   bench-im-dispatch [N]   (default 100000) */
#include "chat-room-manager.h"
#include "im-message-router.h"
#include "im-settings.h"
#include "im-tavi.h"
#include "live-service-runner.h"
#include "peer-process.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;

// The clock starts once the first message has been received and parsed, and stops when count
// "group" messages have been walked; messages of other types are skipped without counting. The
// seconds are the only line on stdout, since main reads that file with atof. A missing msgid or
// 600 seconds without finishing raises an exception, so the process exits non-zero and main gives
// up.
const char *const kPython = R"PY(
import asyncio, json, ssl, sys, time
import websockets

async def main(port, ca, taviid, room, token, count):
    ctx = ssl.create_default_context(cafile=ca)
    async with websockets.connect(f"wss://127.0.0.1:{port}/ws/im", ssl=ctx,
                                  max_size=None, max_queue=None) as ws:
        await ws.send(json.dumps({"msg_id": 1, "type": "Sauth", "data": {
            "taviid": taviid, "roomid": room, "token": token, "role": "2"}}))
        json.loads(await ws.recv())
        seen = 0
        first = None
        while seen < count:
            msg = json.loads(await ws.recv())
            if first is None:
                first = time.perf_counter()
            if msg.get("type") != "group":
                continue
            for group in msg.get("groups", []):
                group.get("taviid"); group.get("nick"); group.get("roomid"); group["msgid"]
                for unit in group.get("units", []):
                    if unit.get("type") == "Message":
                        unit.get("Msg.Message.data", {}).get("style")
            seen += 1
        print("%.6f" % (time.perf_counter() - first), flush=True)

asyncio.run(asyncio.wait_for(main(int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4],
                                  sys.argv[5], int(sys.argv[6])), 600))
)PY";

/* The program's targets, counted, with the time of the first and the last unit. */
class CountingTargets : public ImUnitTargets
{
      public:
	// Polled by the Pump condition in main while units may still arrive, hence atomic.
	std::atomic<long> count{0};
	// Plain values: they may be read only after count has reached the expected number, because
	// ChatMessage writes them before it raises count.
	Clock::time_point first, last;

	// The unit goes through the real targets before the time is taken, so first marks the end of
	// the first unit's handling. For 100000 units the span from first to last therefore covers the
	// handling of 99999.
	void ChatMessage(const std::string &kind, const std::string &taviid,
			 const std::string &nick, const std::string &roomid,
			 const cJSON *json) override
	{
		LiveImTargets().ChatMessage(kind, taviid, nick, roomid, json);
		const Clock::time_point now = Clock::now();
		if (count == 0)
			first = now;
		last = now;
		// Must stay the last step: whoever sees the new count may then read first and last.
		++count;
	}
	// The overrides from here on do nothing, so units of other kinds never move count and main's
	// wait for n concerns chat units alone.
	void PayGift(const std::string &, const std::string &, const std::string &,
		     const std::string &, const int64_t *, const cJSON *) override
	{
	}
	void GiftV3(int64_t, const std::string &, const std::string &, const std::string &,
		    const std::string &) override
	{
	}
	void LinkMessage(const std::string &, const std::string &, const std::string &,
			 const std::string &, const cJSON *) override
	{
	}
	void UnitMessage(const std::string &, const cJSON *) override {}
	void Kick(const cJSON *) override {}
	void PkUnit(const std::string &, const std::string &, const std::string &,
		    const std::string &) override
	{
	}
	void PkMessage(const char *, cJSON *) override {}
};

bool Connected(const LiveServiceRunner &ls, const std::string &room)
{
	return ls.control_get("/im/connections?roomid=" + room).find("\"connections\":1") !=
	       std::string::npos;
}

// Room "901" and n 3 give {"roomid":"901","count":3,"first":1}. The room is pasted in unescaped,
// so it must hold no quotes or backslashes.
bool Flood(const LiveServiceRunner &ls, const std::string &room, long n)
{
	return ls.control("POST", "/im/flood",
			  "{\"roomid\":\"" + room + "\",\"count\":" + std::to_string(n) +
			      ",\"first\":1}",
			  ls.token()) == 200;
}

// Keeps this thread's Qt events running while it waits, in slices of at most 10 ms. The condition
// is tested before the deadline, so one that already holds succeeds whatever the timeout.
template <class F> bool Pump(F done, int timeout_s)
{
	const Clock::time_point end = Clock::now() + std::chrono::seconds(timeout_s);
	while (!done()) {
		if (Clock::now() > end)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	}
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	const long n = argc > 1 ? atol(argv[1]) : 100000;
	LiveServiceRunner ls;
	if (!ls.start())
		return fprintf(stderr, "the stand-in did not start\n"), 1;
	// Each client gets a room of its own, so a flood or a connection count for one room leaves the
	// other client out. The ids, rooms and tokens are repeated as literals below and must match.
	StandInAccount client{"201", "", "", "s1", "901", "t1"}, python{"202", "", "", "s2", "902", "t2"};
	if (!ls.add_account(client) || !ls.add_account(python))
		return 1;

	const std::string script = ls.dir() + "/im-walk.py", out = ls.dir() + "/im-walk.out";
	// The temporary stream closes at the end of this statement, so the script is complete on disk
	// before Python opens it.
	std::ofstream(script) << kPython;
	peer::Process walker;
	// The order matters: a flood sent before the client has joined would be missed, and its count
	// never reached. The || chain stops at the first failure, and the exit status is read only
	// once the process has ended.
	if (!walker.start({"/usr/bin/python3", script, std::to_string(ls.port()), ls.ca_path(),
			   "202", "902", "t2", std::to_string(n)},
			  out) ||
	    !Pump([&] { return Connected(ls, "902"); }, 30) || !Flood(ls, "902", n) ||
	    !Pump([&] { return !walker.running(); }, 600) || walker.exit_status() != 0)
		return fprintf(stderr, "the Python client failed\n"), 1;
	std::ifstream in(out);
	const double python_s = atof(std::string(std::istreambuf_iterator<char>(in), {}).c_str());

	chatRoomManager &store = chatRoomManager::get_instance();
	// Identity and settings are in place before Start, and match the first account.
	store.SetTaviid("201");
	store.SetRoomId("901");
	store.SetToken("t1");
	ImSettings s;
	s.host = "127.0.0.1:" + std::to_string(ls.port());
	s.ca_bundle = ls.ca_path();
	s.plug_port = 0;
	SetImSettings(s);
	// Declared before im, so it is destroyed after the client that holds a pointer to it.
	CountingTargets targets;
	CIMtavi im(nullptr, &targets);
	im.Start();
	if (!Pump([&] { return Connected(ls, "901"); }, 30) || !Flood(ls, "901", n) ||
	    !Pump([&] { return targets.count == n; }, 600))
		return fprintf(stderr, "CIMtavi handled %ld of %ld\n", (long)targets.count, n), 1;
	const double client_s = std::chrono::duration<double>(targets.last - targets.first).count();

	printf("%ld group messages of one chat unit over WSS\n", n);
	printf("CIMtavi decode and dispatch:            %10.0f msg/s (%.3f s)\n", n / client_s,
	       client_s);
	printf("Python websockets + json.loads walk:    %10.0f msg/s (%.3f s)\n", n / python_s,
	       python_s);
	// Both sides handled n messages, so the ratio of rates is the inverse ratio of times: 2.0 s
	// for Python and 0.5 s for CIMtavi print 4.00.
	printf("ratio CIMtavi / Python:                 %10.2f\n", python_s / client_s);
	return 0;
}
