/* bench-im-adaptor [units]: the room units the IM worker hands the message adaptor (chat
 * lines, room entries, likes, kicks and suspend tips with their action texts), 100 000 by
 * default: each text is parsed with cJSON and given to its entry point, and the time runs
 * until a counting receiver has every record (the queued ones through the event loop).
 * Beside it Python parses the same texts with json.loads and walks the same fields into a
 * record each.  Best of three rounds each; prints units per second and the ratio. */
#include "tavi-media-link-adaptor.h"

#include <QCoreApplication>
#include <QObject>

#include <cjson/cJSON.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class CountingReceiver : public QObject
{
	Q_OBJECT

      public:
	size_t count = 0;

      public slots:
	void on_add_chat_news(Chat::IMMessage) { ++count; }
	void on_kick(Ws_Kick) { ++count; }
	void on_suspendTips(SuspendTips) { ++count; }
	void on_thumbs_update(QString) { ++count; }
};

namespace
{

// In a raw string the backslashes are part of the text. Placed between quotes by Unit, it makes
// "action" a string that itself holds JSON, so a reader has to parse it a second time to reach "m"
// and its fields.
const char *const kAction =
    R"({\"m\":{\"a_id\":\"A7\",\"t\":\"T\",\"a\":\"open\",\"prm\":{\"event\":\"web\",\"event_param\":{\"url\":\"https://h5.example/tip\",\"percentOfScreen\":60,\"ratio\":1.5,\"isCanback\":1,\"hasClose\":1,\"istransparent\":0}}}})";

/* The five fixture units, varied by i so no two texts are alike. */
std::string Unit(int i)
{
	const std::string n = std::to_string(i);
	// The sender fields shared by chat lines and room entries, without braces or outer commas so
	// they fit between other members. The remainders repeat senders: i = 1000 gives taviid 100023
	// and a nick ending in 83.
	const std::string who = R"("taviid":")" + std::to_string(100000 + i % 977) +
				R"(","nick":"观众)" + std::to_string(i % 131) + R"(","roomid":"88001")";
	// The kinds take turns, so 100,000 units hold 20,000 of each.
	switch (i % 5) {
	case 0:
		return R"({"type":"Message",)" + who + R"(,"data":{"text":"主播好 )" + n +
		       R"(","charm_v":)" + std::to_string(i % 40) + R"(,"fortune_v":)" +
		       std::to_string(i % 30) +
		       R"(,"style":"NORMAL_MSG","is_sys_msg":0,"is_show_colon":1,"text_color":"#FFFFFF","new_nick_color":"#FFD24D","richLevel":)" +
		       std::to_string(i % 12) + "}}";
	case 1:
		return R"({"type":"EnterRoom",)" + who +
		       R"(,"data":{"text":" 来了","charm_lv":)" + std::to_string(i % 40) +
		       R"(,"fortune_lv":)" + std::to_string(i % 30) +
		       R"(,"color":"#8CC8FF","richLevel":)" + std::to_string(i % 12) + "}}";
	case 2:
		// LL keeps the product in 64 bits; 37 * i * i would overflow an int for i in the tens of
		// thousands. The totals cross the limits where the Python thumbs() changes its format: i =
		// 2 gives 9148, printed as it is, i = 7 gives 10813, printed as 1.08万, and from i = 1647
		// they pass 100,000,000.
		return R"({"type":"Thumbs","Pay":{"Thumbs":{"data":{"thumbs":)" +
		       std::to_string(9000LL + 37LL * i * i) + "}}}}";
	case 3:
		return R"({"type":"ws_kick","taviid":")" + n +
		       R"(","role":4,"kickText":"您已被管理员请出直播间","kickUrl":"","title":"提示","roomid":"88001","percent":55,"ratio":0.5})";
	default:
		// One item carries an action that parses and the other a text that is not JSON, so both
		// outcomes of parsing an action are part of the load.
		return R"({"type":"SuspendTips","SuspendTips":{"data":{"isRed":1,"items":[{"id":")" +
		       n + R"(","title":"任务","desc":"完成开播任务","action":")" + kAction +
		       R"("},{"id":"x)" + n +
		       R"(","title":"提示","desc":"无动作","action":"not an action"}]}}})";
	}
}

// Gives an empty string for a missing member, a value that is not a string or a null object, since
// the cJSON lookups and type checks accept null. The result is a copy and stays valid after the
// tree is deleted.
std::string Member(const cJSON *obj, const char *key)
{
	const cJSON *v = cJSON_GetObjectItemCaseSensitive(obj, key);
	return cJSON_IsString(v) && v->valuestring ? v->valuestring : std::string();
}

/* What the IM worker does with one unit text: parse, pick the entry point, free. */
void Feed(TaviMediaLinkAdaptor &adaptor, const std::string &text)
{
	cJSON *unit = cJSON_Parse(text.c_str());
	const std::string type = Member(unit, "type");
	// Chat lines and room entries share an entry point that takes the sender fields as strings and
	// only the "data" object; the other kinds get the whole unit. A text that did not parse has an
	// empty type and reaches no entry point.
	if (type == "Message" || type == "EnterRoom")
		adaptor.ParseChatMessage(type, Member(unit, "taviid"), Member(unit, "nick"),
					 Member(unit, "roomid"),
					 cJSON_GetObjectItemCaseSensitive(unit, "data"));
	else if (type == "Thumbs")
		adaptor.ParseThumbs(unit);
	else if (type == "ws_kick")
		adaptor.ParseKick(unit);
	else if (type == "SuspendTips")
		adaptor.ParseSuspendTips(unit);
	// Frees the whole tree, including the "data" object handed over above, so a record still
	// queued at this point must not point into it.
	cJSON_Delete(unit);
}

/* The same parse and field walk in Python; prints the best round's seconds. */
const char *const kPython = R"PY(
import json, sys, time

def text(d, k):
    v = d.get(k)
    return v if isinstance(v, str) else ""

def num(d, k):
    v = d.get(k)
    return int(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else 0

def obj_or_text(v):
    if isinstance(v, dict):
        return v
    if isinstance(v, str):
        try:
            o = json.loads(v)
        except ValueError:
            return None
        return o if isinstance(o, dict) else None
    return None

def action(v):
    a = {}
    if not isinstance(v, str):
        return a
    try:
        doc = json.loads(v)
    except ValueError:
        return a
    m = doc.get("m") if isinstance(doc, dict) else None
    if isinstance(m, dict):
        a.update(a_id=text(m, "a_id"), t=text(m, "t"), a=text(m, "a"))
        prm = obj_or_text(m.get("prm"))
        if prm is not None:
            a["event"] = text(prm, "event")
            p = obj_or_text(prm.get("event_param"))
            if p is not None:
                a.update(url=text(p, "url"), percentOfScreen=num(p, "percentOfScreen"),
                         ratio=float(p.get("ratio", 0)), isCanback=num(p, "isCanback"),
                         hasClose=num(p, "hasClose"), istransparent=num(p, "istransparent"))
    return a

def thumbs(n):
    if n < 10000:
        return str(n)
    if n < 100000000:
        return "%d.%d%d万" % (n // 10000, n % 10000 // 1000, n % 1000 // 100)
    return "%d.%d%d亿" % (n // 100000000, n % 100000000 // 10000000, n % 10000000 // 1000000)

def walk(u):
    t = u.get("type")
    if t == "Message":
        d = u.get("data") or {}
        return dict(taviid=text(u, "taviid"), nick=text(u, "nick"), roomid=text(u, "roomid"),
                    type=t, text=text(d, "text"), charm_v=num(d, "charm_v"),
                    fortune_v=num(d, "fortune_v"), style=text(d, "style"),
                    is_sys_msg=num(d, "is_sys_msg") != 0, is_show_colon=num(d, "is_show_colon"),
                    text_color=text(d, "text_color"), new_nick_color=text(d, "new_nick_color"),
                    richLevel=num(d, "richLevel"))
    if t == "EnterRoom":
        d = u.get("data") or {}
        return dict(taviid=text(u, "taviid"), nick=text(u, "nick"), roomid=text(u, "roomid"),
                    type=t, text=text(d, "text"), charm_v=num(d, "charm_lv"),
                    fortune_v=num(d, "fortune_lv"), text_color=text(d, "color"),
                    richLevel=num(d, "richLevel"))
    if t == "Thumbs":
        n = u.get("Pay", {}).get("Thumbs", {}).get("data", {}).get("thumbs")
        return thumbs(int(n)) if isinstance(n, (int, float)) else None
    if t == "ws_kick":
        return dict(taviid=text(u, "taviid"), role=u.get("role", 4), kickText=text(u, "kickText"),
                    kickUrl=text(u, "kickUrl"), title=text(u, "title"), roomid=text(u, "roomid"),
                    percent=num(u, "percent"), ratio=float(u.get("ratio", 0)))
    if t == "SuspendTips":
        d = u.get("SuspendTips", {}).get("data")
        if not isinstance(d, dict):
            return None
        items = []
        for it in d.get("items") or []:
            if isinstance(it, dict):
                items.append(dict(id=text(it, "id"), title=text(it, "title"),
                                  desc=text(it, "desc"), action=action(it.get("action"))))
        return dict(isRed=num(d, "isRed"), items=items)
    return None

with open(sys.argv[1], encoding="utf-8") as f:
    lines = f.read().splitlines()
best = None
for _ in range(3):
    start = time.perf_counter()
    count = 0
    for line in lines:
        if walk(json.loads(line)) is not None:
            count += 1
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
if count != len(lines):
    sys.exit("python walked %d of %d units" % (count, len(lines)))
print(best)
)PY";

} // namespace

int main(int argc, char **argv)
{
	// atoi gives 0 for text that is not a number, so that ends in the usage message as well.
	const int units = argc > 1 ? atoi(argv[1]) : 100000;
	if (units <= 0) {
		fprintf(stderr, "usage: %s [units]\n", argv[0]);
		return 2;
	}
	// Must exist before the rounds, because processEvents below delivers the queued records
	// through it.
	QCoreApplication app(argc, argv);
	// All texts are built before any clock starts, and the same ones go to the adaptor and to
	// Python.
	std::vector<std::string> texts;
	texts.reserve((size_t)units);
	for (int i = 0; i < units; ++i)
		texts.push_back(Unit(i));

	TaviMediaLinkAdaptor &adaptor = TaviMediaLinkAdaptor::get_instance();
	double best = -1;
	for (int round = 0; round < 3; ++round) {
		// A new receiver each round starts its count at zero, so the wait below cannot be
		// satisfied by records of an earlier round.
		CountingReceiver receiver;
		adaptor.SetReceiver(&receiver);
		const auto start = std::chrono::steady_clock::now();
		// No events are processed between texts, so queued records pile up here and are delivered
		// in the loop that follows; records handed over directly are already counted by then.
		for (const std::string &text : texts)
			Feed(adaptor, text);
		/* The queued records arrive through the event loop; a minute bounds a loss. */
		while (receiver.count < texts.size() &&
		       std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
			QCoreApplication::processEvents();
		// Taken after the wait, so the time covers parsing, handing over and delivery.
		const double s =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		// Detaches the receiver before it goes out of scope, on the error return as well as at the
		// end of the round, so the adaptor is not left pointing at a destroyed object.
		adaptor.SetReceiver(nullptr);
		// Each unit must yield exactly one record. The test is for inequality, so records beyond
		// the expected number fail the run just as missing ones do.
		if (receiver.count != texts.size()) {
			fprintf(stderr, "bench-im-adaptor: the receiver got %zu of %zu records\n",
				receiver.count, texts.size());
			return 1;
		}
		// A negative best means that no round has finished yet.
		best = best < 0 ? s : std::min(best, s);
	}

	char dir_template[] = "/tmp/bench-im-adaptor-XXXXXX";
	const char *dir = mkdtemp(dir_template);
	if (!dir)
		return 1;
	const std::string units_path = std::string(dir) + "/units.jsonl";
	const std::string script_path = std::string(dir) + "/walk.py";
	{
		// One unit per line, which works because no text contains a line break. The inner block
		// closes this stream, and so flushes it, before Python opens the file; the script's
		// temporary stream closes at the end of its own statement.
		std::ofstream out(units_path, std::ios::binary);
		for (const std::string &text : texts)
			out << text << '\n';
		std::ofstream(script_path, std::ios::binary) << kPython;
	}
	const std::string command = "python3 '" + script_path + "' '" + units_path + "'";
	double python = -1;
	if (FILE *pipe = popen(command.c_str(), "r")) {
		// The script prints nothing but the seconds of its best round. When it walks too few units
		// it exits with a message on stderr, which leaves the pipe empty and python at -1.
		if (fscanf(pipe, "%lf", &python) != 1)
			python = -1;
		// A failing exit status discards the number even if one was read.
		if (pclose(pipe) != 0)
			python = -1;
	}
	// rmdir removes only an empty directory, so both files go first. This comes before the check
	// of python, so a failed walk is cleaned up too.
	unlink(units_path.c_str());
	unlink(script_path.c_str());
	rmdir(dir);
	if (python <= 0) {
		fprintf(stderr, "bench-im-adaptor: the Python walk failed\n");
		return 1;
	}

	// Python starts its clock after reading the file, so interpreter start and file access are not
	// in its figure. With 100,000 units, 0.5 s here and 1 s there give 200,000 and 100,000
	// units/s.
	const double ours = units / best, theirs = units / python;
	printf("adaptor: %d units parsed and handed over in %.1f ms: %.0f units/s\n", units,
	       best * 1000, ours);
	printf("python json.loads and field walk: %d units in %.1f ms: %.0f units/s\n", units,
	       python * 1000, theirs);
	// Rates are divided, so above 1 the adaptor was faster; the example above prints 2.00.
	printf("ratio adaptor / python (units per second): %.2f\n", ours / theirs);
	return 0;
}

#include "bench-im-adaptor.moc"
