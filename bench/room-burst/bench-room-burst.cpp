/* bench-room-burst [N]: a burst of N chat messages (default 10 000) that the live-service
 * stand-in floods into the host's room over its WSS IM endpoint.  The main window takes
 * them as the program does: its IM client decodes each, the IM adaptor queues it, and the
 * message pump lays it out for the room chat through the room-panels seam (here one that
 * counts the hand-overs); timed from the flood request to the pump's last hand-over.
 * Beside it in the same run, a Python websockets client signed in to another room of the
 * same stand-in receives the same burst and decodes every message with json.loads, timed
 * from its flood request to its last message.  Prints messages per second and the ratio. */
#include "../mainframe-bench.h"

#include "chat-room-manager.h"
#include "encrypt-decrypted.h"
#include "im-settings.h"
#include "live-service-runner.h"
#include "login-module.h"
#include "machine-identity.h"
#include "peer-process.h"
#include "seams/room-panels-seam.h"
#include "web-api-common.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

using namespace benchwin;

namespace
{

/* Prints the CLOCK_MONOTONIC time (seconds) at which the last of count group messages
 * was decoded. */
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
        print("ready", flush=True)
        seen = 0
        while seen < count:
            msg = json.loads(await ws.recv())
            if msg.get("type") == "group":
                for group in msg.get("groups", []):
                    for unit in group.get("units", []):
                        unit.get("Msg.Message.data", {}).get("text")
                seen += 1
        print("%.6f" % time.monotonic(), flush=True)

asyncio.run(asyncio.wait_for(main(int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4],
                                  sys.argv[5], int(sys.argv[6])), 600))
)PY";

/* The room chat's layout, counted: the pump hands each line over here (its thread). */
class CountingPanels : public RoomPanelsSeam
{
      public:
	std::atomic<long> chats{0};
	std::atomic<Clock::rep> last{0};

	void BuildMessageHtml(int target, Chat::IMMessage &message, int, int) override
	{
		message.html = message.text;
		if (target != 1)
			return;
		last = Clock::now().time_since_epoch().count();
		++chats;
	}
};

int Connections(const LiveServiceRunner &service, const std::string &room)
{
	const std::string reply = service.control_get("/im/connections?roomid=" + room);
	const size_t colon = reply.find(':', reply.find("\"connections\""));
	return colon == std::string::npos ? -1 : atoi(reply.c_str() + colon + 1);
}

bool Flood(const LiveServiceRunner &service, const std::string &room, long n)
{
	return service.control("POST", "/im/flood",
			       "{\"roomid\":\"" + room + "\",\"count\":" + std::to_string(n) +
				   ",\"first\":1}",
			       service.token()) == 200;
}

std::string FileText(const std::string &path)
{
	std::ifstream in(path);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char **argv)
{
	const long n = argc > 1 ? std::max(1L, atol(argv[1])) : 10000;
	setvbuf(stdout, nullptr, _IOLBF, 0);
	BenchEnvironment environment;
	if (!environment.Start())
		return 1;
	LiveServiceRunner service(environment.tree.root.string());
	StandInAccount host;
	host.taviid = "123456";
	host.access_token = "AT-1";
	host.session_id = "S-1";
	host.room_id = "R-1";
	host.token = "TK-1";
	StandInAccount listener{"202", "", "", "s2", "902", "t2"};
	if (!service.start() || !service.add_account(host) || !service.add_account(listener)) {
		fprintf(stderr, "bench-room-burst: the stand-in did not start\n");
		return 1;
	}
	service.export_environment();

	/* The Python client first, alone on the stand-in. */
	const std::string script = service.dir() + "/burst.py", out = service.dir() + "/burst.out";
	std::ofstream(script) << kPython;
	peer::Process python;
	if (!python.start({"/usr/bin/python3", script, std::to_string(service.port()),
			   service.ca_path(), "202", "902", "t2", std::to_string(n)},
			  out) ||
	    !WaitUntil([&] { return Connections(service, "902") == 1; }, 30000) ||
	    !WaitUntil([&] { return FileText(out).find("ready") != std::string::npos; }, 30000)) {
		fprintf(stderr, "bench-room-burst: the Python client did not sign in\n");
		return 1;
	}
	const Clock::time_point pythonStart = Clock::now();
	if (!Flood(service, "902", n) || !WaitUntil([&] { return !python.running(); }, 600000) ||
	    python.exit_status() != 0) {
		fprintf(stderr, "bench-room-burst: the Python client failed:\n%s\n",
			FileText(out).c_str());
		return 1;
	}
	const std::string printed = FileText(out);
	const double pythonEnd = atof(printed.substr(printed.find('\n') + 1).c_str());
	const double python_s =
	    pythonEnd - std::chrono::duration<double>(pythonStart.time_since_epoch()).count();

	ZUBApp app(argc, argv, nullptr);
	base_set_log_handler(QuietLog, nullptr);
	if (!PrepareBenchApp(app))
		return 1;
	if (!LoginModule::LoginAtStartup(EncryptString("AT-1:123456:1", GetMacAddress()))) {
		fprintf(stderr, "bench-room-burst: the sign-in failed\n");
		return 1;
	}
	chatRoomManager::get_instance().SetToken("TK-1");
	ImSettings im;
	im.host = "127.0.0.1:" + std::to_string(service.port());
	im.ca_bundle = service.ca_path();
	im.plug_port = 0;
	SetImSettings(im);
	CountingPanels panels;
	RoomPanelsSeamSlot::Install(&panels);
	CMainFrame *window = StartBenchWindow(app, "bench-room-burst", true);
	if (!window)
		return 1;
	base_set_log_handler(QuietLog, nullptr);
	if (!WaitUntil([&] { return Connections(service, "R-1") == 1; }, 30000)) {
		fprintf(stderr, "bench-room-burst: the window's IM client did not sign in\n");
		return 1;
	}
	const Clock::time_point windowStart = Clock::now();
	if (!Flood(service, "R-1", n) || !WaitUntil([&] { return panels.chats >= n; }, 600000)) {
		fprintf(stderr, "bench-room-burst: the pump handed over %ld of %ld\n",
			(long)panels.chats, n);
		return 1;
	}
	const double window_s =
	    std::chrono::duration<double>(Clock::duration(panels.last.load()) -
					  windowStart.time_since_epoch())
		.count();

	printf("%ld chat messages flooded over WSS by the live-service stand-in\n", n);
	printf("CMainFrame IM client, adaptor and pump:  %10.0f msg/s (%.3f s)\n", n / window_s,
	       window_s);
	printf("Python websockets + json.loads:          %10.0f msg/s (%.3f s)\n", n / python_s,
	       python_s);
	printf("ratio CMainFrame / Python (rate):        %10.2f\n", python_s / window_s);
	window->m_saveDisableCount++;
	window->ClearAllSceneData();
	delete window;
	RoomPanelsSeamSlot::Install(nullptr);
	zub_shutdown();
	return 0;
}
