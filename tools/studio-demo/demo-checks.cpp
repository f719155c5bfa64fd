/* The studio demo's checks of a finished run (see demo-checks.h). */
#include "demo-checks.h"

#include "live-show-report.h"
#include "models/preview-fit.h"
#include "peer-process.h"
#include "zub-data.h"

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace
{
const int kBaseCX = 1280, kBaseCY = 720;
const double kFps = 30.0;

// A file that cannot be opened gives an empty string, which callers treat as a missing value.
std::string ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::vector<std::string> Lines(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

std::string Fixed(double value, int decimals)
{
	std::ostringstream out;
	out.setf(std::ios::fixed);
	out.precision(decimals);
	out << value;
	return out.str();
}

// ffprobe gives frame rates as fractions: "30000/1001" becomes 29.97. A zero denominator, as in
// "0/0", and a null pointer give 0; text without a slash is read as a plain number.
double Rate(const char *fraction)
{
	const char *slash = fraction ? strchr(fraction, '/') : nullptr;
	if (!slash)
		return fraction ? atof(fraction) : 0.0;
	const double den = atof(slash + 1);
	return den > 0 ? atof(fraction) / den : 0.0;
}

/* The last value of key in an ametadata/psnr file of "key=value" or "key:value" words. */
std::string LastValue(const std::string &text, const std::string &key)
{
	std::string value;
	// The key has to include its separator, as in "psnr_avg:", since the value starts right behind
	// it. The search runs on to the end, so a later match replaces an earlier one.
	for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
		size_t start = at + key.size();
		size_t end = text.find_first_of(" \n", start);
		// "psnr_avg:31.20 psnr_y:30.00" gives "31.20" for "psnr_avg:". Without a match the result
		// stays empty, which callers take as not measured.
		value =
		    text.substr(start, end == std::string::npos ? std::string::npos : end - start);
	}
	return value;
}

// Splits at the first "=", so a value may hold more of them; lines without one are skipped and a
// repeated key keeps its last value. Callers index the map with [], so a note that was not written
// reads as an empty string.
std::map<std::string, std::string> ReadNotes(const std::string &path)
{
	std::map<std::string, std::string> notes;
	for (const std::string &line : Lines(ReadFile(path))) {
		const size_t eq = line.find('=');
		if (eq != std::string::npos)
			notes[line.substr(0, eq)] = line.substr(eq + 1);
	}
	return notes;
}

// Gives the first parameter of that name; an absent one and an empty one look the same to the
// caller.
std::string Query(const StandInRequest &r, const char *name)
{
	for (const auto &kv : r.query)
		if (kv.first == name)
			return kv.second;
	return std::string();
}

// Matches the whole path, with or without a query: "/a/b" fits "/a/b" and "/a/b?x=1" but not
// "/a/bc". The prefix comparison comes first and fails for a shorter target, so the index after it
// stays in range.
bool PathIs(const StandInRequest &r, const char *path)
{
	return r.target.compare(0, strlen(path), path) == 0 &&
	       (r.target.size() == strlen(path) || r.target[strlen(path)] == '?');
}
} // namespace

// Takes the file's summary first, then its streams, the keyframe spacing and the loudness. Only an
// unreadable file or missing AAC audio ends it early, since the later measurements need them.
void CheckRecording(const std::string &path, int seconds, const std::string &folder,
		    DemoReport &report)
{
	const MediaSummary media = probe_media(path);
	report.Add("recording", path);
	report.Add("streams", media.streams);
	report.Add("size", std::to_string(media.size) + " bytes");
	report.Add("duration", Fixed(media.duration, 2) + " s");
	report.Add("frames", std::to_string(media.frames));
	if (!media.readable) {
		report.Fail("ffprobe cannot read the recording " + path);
		return;
	}
	if (std::fabs(media.duration - seconds) > 2.0)
		report.Fail("the recording lasts " + Fixed(media.duration, 2) + " s, not " +
			    std::to_string(seconds) + " +- 2 s");

	const std::string json =
	    peer::probe_json(path, "stream=codec_type,codec_name,width,height,avg_frame_rate");
	zub_data_t *probe = json.empty() ? nullptr : zub_data_create_from_json(json.c_str());
	bool video = false, audio = false;
	zub_data_array_t *streams = probe ? zub_data_get_array(probe, "streams") : nullptr;
	for (size_t i = 0; streams && i < zub_data_array_count(streams); i++) {
		zub_data_t *s = zub_data_array_item(streams, i);
		const std::string type = zub_data_get_string(s, "codec_type");
		const std::string codec = zub_data_get_string(s, "codec_name");
		if (type == "video") {
			const double fps = Rate(zub_data_get_string(s, "avg_frame_rate"));
			// A rate within 1 fps of 30 passes, so 29.97 does. Codec and size must match exactly.
			video = codec == "h264" && zub_data_get_int(s, "width") == kBaseCX &&
				zub_data_get_int(s, "height") == kBaseCY &&
				std::fabs(fps - kFps) < 1.0;
			if (!video)
				report.Fail("the video is " + codec + " " +
					    std::to_string(zub_data_get_int(s, "width")) + "x" +
					    std::to_string(zub_data_get_int(s, "height")) + " at " +
					    Fixed(fps, 2) + " fps, not H.264 1280x720 at 30 fps");
		} else if (type == "audio") {
			audio = codec == "aac";
		}
		// The item taken in this round is released here, apart from the array and the root object
		// below.
		zub_data_release(s);
	}
	zub_data_array_release(streams);
	zub_data_release(probe);
	if (!audio)
		report.Fail("the recording holds no AAC audio");

	/* Keyframes a second apart, one frame either way. */
	const peer::Result packets =
	    peer::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
		       "packet=pts_time,flags", "-of", "csv=p=0", path},
		      60000);
	// A packet line looks like "2.000000,K__": ",K" marks a keyframe, and atof stops at the comma
	// and yields the time.
	std::vector<double> keys;
	for (const std::string &line : Lines(packets.output))
		if (line.find(",K") != std::string::npos)
			keys.push_back(atof(line.c_str()));
	int off = 0;
	// The allowance is 1/30 + 0.005, about 0.038 s: gaps of 0.967 or 1.033 s pass, one of 1.067 s
	// is counted. The comparison adds 0 or 1.
	for (size_t i = 1; i < keys.size(); i++)
		off += std::fabs(keys[i] - keys[i - 1] - 1.0) > 1.0 / kFps + 0.005;
	report.Add("keyframes", std::to_string(keys.size()));
	// Looked at only when the video stream passed above. Fewer than two keyframes leave no gap to
	// measure and fail as well.
	if (video && (keys.size() < 2 || off > 0))
		report.Fail(std::to_string(off) + " of " + std::to_string(keys.size()) +
			    " keyframes are not a second after the one before");

	// The missing audio is already reported, and the filter below would have no stream to map.
	if (!audio)
		return;
	// With reset=0 astats keeps accumulating over the whole file and prints a level as it goes, so
	// the last value written covers the full recording.
	const std::string stats = folder + "/astats.txt";
	peer::run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", path, "-map", "0:a:0", "-af",
		   "astats=metadata=1:reset=0,ametadata=mode=print:key=lavfi.astats.Overall."
		   "RMS_level:file=" +
		       stats,
		   "-f", "null", "-"},
		  120000);
	const std::string rms = LastValue(ReadFile(stats), "lavfi.astats.Overall.RMS_level=");
	report.Add("audio RMS", rms + " dB");
	// Empty means that no level was measured, "-inf" is pure digital silence. A level of -23 dB
	// passes, one of -72 dB fails.
	if (rms.empty() || rms == "-inf" || atof(rms.c_str()) < -60.0)
		report.Fail("the recording's audio is silent (RMS " + rms + " dB)");
}

// Takes the journal in the order of its entries: first the fixed sequence of a show, then single
// requests in any place, then the last start and stop with the heartbeats between them. The media
// log is judged on its own at the end.
void CheckJournal(const std::vector<StandInRequest> &journal,
		  const std::vector<StandInMediaLog> &mediaLog, DemoReport &report,
		  DemoSecrets &secrets)
{
	struct Expected {
		const char *what;
		std::function<bool(const StandInRequest &)> is;
	};
	auto path = [](const char *p) {
		// Captures the pointer, not the text, so it has to be given string literals or something
		// else that outlives the list.
		return [p](const StandInRequest &r) { return PathIs(r, p); };
	};
	// The steps in the order they have to appear. Other requests may come between them, because
	// the search below skips what does not match.
	const std::vector<Expected> order = {
	    {"quick login", path("/zub/register/quickLogin")},
	    {"profile", path("/zub/user/profile")},
	    {"update check",
	     [](const StandInRequest &r) {
		     return r.method == "POST" && PathIs(r, "/zub/version/update");
	     }},
	    {"the IM connection's \"Sauth\"",
	     [](const StandInRequest &r) {
		     return r.method == "WS" && PathIs(r, "/ws/im") &&
			    r.body.find("\"Sauth\"") != std::string::npos;
	     }},
	    {"prepare", path("/zub/live/prepare")},
	    {"start-show information", path("/zub/live/updateStartShowInfo")},
	    {"querypub (businessType 111)",
	     [](const StandInRequest &r) {
		     return PathIs(r, "/zub/live/querypub") && Query(r, "businessType") == "111";
	     }},
	    {"setQuality", path("/zub/media/setQuality")},
	    {"stream-up", path("/zub/live/streamUp")},
	    {"stream-down", path("/zub/live/streamDown")},
	};
	size_t at = 0;
	std::string seen;
	for (const Expected &e : order) {
		// Goes on from the entry after the previous match and never back. A step that occurs only
		// before its predecessor therefore counts as missing, and one entry cannot serve two
		// steps.
		while (at < journal.size() && !e.is(journal[at]))
			at++;
		if (at == journal.size()) {
			report.Fail("the journal has no " + std::string(e.what) + " after " +
				    (seen.empty() ? "its start" : seen));
			// Without the full sequence the checks below are left out too, and no stream name is
			// added to the secrets.
			return;
		}
		seen = e.what;
		at++;
	}

	/* What the program fetches besides the show, each answered by the stand-in: the
	 * host's head picture from the image host, the private-message page in the web view
	 * (by the service's host name), and the host's chat line. */
	const struct {
		const char *what;
		std::function<bool(const StandInRequest &)> is;
	} answered[] = {
	    {"the host's head picture",
	     [](const StandInRequest &r) {
		     // The host name the client asked for in the TLS handshake must fit as well as the
		     // path, which shows that the request went to the image host.
		     return r.target.rfind("/album/", 0) == 0 && r.sni == "img.tavi.test";
	     }},
	    {"the private-message page",
	     [](const StandInRequest &r) {
		     return PathIs(r, "/fep/tavi/fe-live-projects/live-web-im/im.html") &&
			    r.sni == "api.tavi.test";
	     }},
	    {"the host's chat line",
	     [](const StandInRequest &r) { return PathIs(r, "/zub/user/sendMsg"); }},
	};
	for (const auto &a : answered) {
		// The last matching request decides, so an attempt that failed and was repeated with
		// status 200 passes.
		const StandInRequest *last = nullptr;
		for (const StandInRequest &r : journal)
			if (a.is(r))
				last = &r;
		if (!last)
			report.Fail(std::string("the journal has no request of ") + a.what);
		else if (last->status != 200)
			report.Fail(std::string("the stand-in answered ") + a.what + " with " +
				    std::to_string(last->status));
	}

	/* The stop follows the last start and names its stream without the query. */
	const StandInRequest *up = nullptr, *down = nullptr;
	// Ends as the index of the last stream-up, where the search for the stop begins. With starts
	// at 4 and 9 and a stop at 7 only, that stop belongs to the first start and down stays null.
	size_t upAt = 0;
	for (size_t i = 0; i < journal.size(); i++) {
		if (PathIs(journal[i], "/zub/live/streamUp")) {
			up = &journal[i];
			upAt = i;
		}
	}
	for (size_t i = upAt; i < journal.size(); i++)
		if (PathIs(journal[i], "/zub/live/streamDown"))
			down = &journal[i];
	const std::string name = up ? Query(*up, "name") : std::string();
	// Handed on so that CheckLog can make sure the name did not get into the program's log.
	if (!name.empty())
		secrets.values.push_back(name);
	// The null test has to come first, as the next term dereferences down. A missing start leaves
	// name empty and fails here too.
	if (!down || Query(*down, "name") != name || name.empty() ||
	    name.find('?') != std::string::npos)
		report.Fail("the stream-down does not follow the last stream-up with its stream "
			    "name cut at \"?\"");

	/* Heartbeats ten seconds apart while live. */
	std::vector<double> beats;
	// Only beats between the last start and its stop count, both ends included; times are in
	// milliseconds.
	for (const StandInRequest &r : journal)
		if (PathIs(r, "/zub/active/liveHeartbeat") && up && down &&
		    r.time_ms >= up->time_ms && r.time_ms <= down->time_ms)
			beats.push_back(r.time_ms);
	report.Add("heartbeats while live", std::to_string(beats.size()));
	if (beats.empty())
		report.Fail("no heartbeat while live");
	// Neighbours may be 8.5 to 11.5 s apart. A single beat has no neighbour and passes, and the
	// time from the start to the first beat is not judged.
	for (size_t i = 1; i < beats.size(); i++)
		if (std::fabs(beats[i] - beats[i - 1] - 10000.0) > 1500.0)
			report.Fail("heartbeats " + Fixed((beats[i] - beats[i - 1]) / 1000.0, 1) +
				    " s apart, not 10 s");

	int starts = 0, stops = 0;
	bool stopAfterStart = false;
	for (const StandInMediaLog &m : mediaLog) {
		if (m.type.find("pushStart") != std::string::npos)
			starts++;
		if (m.type.find("pushStop") != std::string::npos) {
			stops++;
			// A stop counts only once a start has been seen, so a log with a stop followed by a
			// start still fails.
			stopAfterStart = stopAfterStart || starts > 0;
		}
	}
	report.Add("journal", std::to_string(journal.size()) + " requests, " +
				  std::to_string(mediaLog.size()) + " media-log records (" +
				  std::to_string(starts) + " push-start, " + std::to_string(stops) +
				  " push-stop)");
	if (starts == 0 || !stopAfterStart)
		report.Fail("the media log has no push-start followed by a push-stop");
}

// Checks the texts the driver read half-way through the show, then compares the canvas in its
// screenshot with the recording's frame from the same moment. Both pictures are brought to the
// same size and masked alike before their PSNR is taken.
void CheckScreenshot(const std::string &folder, const std::string &recording, int seconds,
		     DemoReport &report)
{
	std::map<std::string, std::string> notes = ReadNotes(folder + "/ui-drive.txt");
	if (notes["result"] != "done")
		report.Fail("the driver's steps did not all run: " +
			    (notes["result"].empty() ? std::string("no notes") : notes["result"]));
	const std::string button = notes["live_button"];
	const std::string status = notes["status_line"];
	report.Add("live button (half-way)", button);
	report.Add("status line (half-way)", status);
	// The pattern must match the whole text: "00:00:07" passes and "00:01:05" does not, so the
	// half-way point has to lie within the first minute.
	if (!std::regex_match(button, std::regex("00:00:\\d\\d")))
		report.Fail("the live button read \"" + button + "\", not 00:00:SS");
	std::smatch m;
	// The spaces, two in some places, are part of the expected format. The bitrate group is read
	// only after a match, because || stops at the first true term.
	if (!std::regex_match(status, m,
			      std::regex("网络:\\S+  码率:(\\d+)kbps 帧率:\\d+\\.\\d\\dfps  "
					 "CPU:\\d+\\.\\d\\d%  内存:\\d+\\.\\d\\d%")) ||
	    atoi(m[1].str().c_str()) <= 0)
		report.Fail("the status line read \"" + status +
			    "\", not the live format with a bitrate above 0");

	const std::string shot = notes["screenshot"];
	report.Add("screenshot", shot);
	int px = 0, py = 0, pw = 0, ph = 0;
	// All four numbers are needed, as x, y, width and height of the preview; without them the
	// canvas cannot be found in the screenshot and the comparison is left out.
	if (shot.empty() ||
	    sscanf(notes["preview"].c_str(), "%d,%d,%d,%d", &px, &py, &pw, &ph) != 4) {
		report.Fail("no screenshot or preview geometry in the driver's notes");
		return;
	}
	// Works out with the preview's own function where the canvas lies inside the widget, with a
	// margin of 20, so the crop follows the program's layout.
	const PreviewGeometry fit = FitWithMargin(kBaseCX, kBaseCY, pw, ph, 20);
	// Clearing the lowest bit rounds down to an even size, which yuv420p needs for its halved
	// colour planes. At a scale of 0.66 the width is 844, and the height goes from 475 to 474.
	const int w = (int)(kBaseCX * fit.scale) & ~1;
	const int h = (int)(kBaseCY * fit.scale) & ~1;
	// Width, height, x and y as ffmpeg's crop takes them. The offset within the preview is added
	// to the preview's own position in the screenshot.
	const std::string crop = std::to_string(w) + ":" + std::to_string(h) + ":" +
				 std::to_string(px + fit.x) + ":" + std::to_string(py + fit.y);
	/* The program's own windows over the canvas (the gift tray is a translucent window,
	 * black without a compositing manager) are masked alike in both pictures. */
	std::string masks;
	const std::string over = notes["windows_over"];
	// Reads entries such as "tray 200x80+1000+-5": a name, a size and a position that may be
	// negative.
	const std::regex box("(\\S+) (\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)");
	for (std::sregex_iterator it(over.begin(), over.end(), box), end; it != end; ++it) {
		// Moves the window from screenshot to canvas coordinates, which hold in both pictures
		// because the masks are drawn after the crop and after the scaling. With a preview at 100,
		// an offset of 20 and a window at 300, x is 180.
		const int bx = atoi((*it)[4].str().c_str()) - px - fit.x;
		const int by = atoi((*it)[5].str().c_str()) - py - fit.y;
		masks += ",drawbox=x=" + std::to_string(bx) + ":y=" + std::to_string(by) +
			 ":w=" + (*it)[2].str() + ":h=" + (*it)[3].str() + ":color=black:t=fill";
		report.Add("masked window",
			   (*it)[1].str() + " " + (*it)[2].str() + "x" + (*it)[3].str());
	}
	const std::string stats = folder + "/psnr.txt";
	// Seeks to half of the run in whole seconds, 7 for a run of 15, and compares a single frame.
	// The recording is scaled to the size of the screenshot's canvas, not the other way round.
	peer::run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", shot, "-ss",
		   std::to_string(seconds / 2), "-i", recording, "-filter_complex",
		   "[0:v]crop=" + crop + masks + ",format=yuv420p[a];[1:v]scale=" +
		       std::to_string(w) + ":" + std::to_string(h) + masks +
		       ",format=yuv420p[b];[a][b]psnr=stats_file=" + stats,
		   "-frames:v", "1", "-f", "null", "-"},
		  60000);
	const std::string psnr = LastValue(ReadFile(stats), "psnr_avg:");
	report.Add("screenshot PSNR", psnr + " dB (canvas " + crop + ")");
	// ffmpeg writes "inf" when the two pictures are identical, so it passes without a comparison
	// of numbers.
	if (psnr.empty() || (psnr != "inf" && atof(psnr.c_str()) < 25.0))
		report.Fail("the screenshot's canvas is " + psnr +
			    " dB from the recording, not at least 25 dB");
}

// Builds the expected picture inside the filter graph and measures the recording against it at the
// given times. A negative time counts back from the end of the recording, and label tells apart
// the groups of frames in the report.
void CheckSceneFrames(const std::string &recording, const std::string &dataDir,
		      const std::string &folder, const std::vector<double> &times,
		      const std::string &label, DemoReport &report)
{
	/* The scene of data/tavi/studio-demo: the background (0xff5a3a1e as the colour source
	 * packs it: red 0x1e, green 0x3a, blue 0x5a) over the whole canvas and the picture at
	 * 320, 120; the title from y 560 down is left out.  The reference is converted to YUV
	 * as the program converts (Rec. 709, studio range). */
	const std::string area = "crop=" + std::to_string(kBaseCX) + ":540:0:0";
	// Input 1 is the picture and input 0 the recording, so the order of the -i arguments below
	// must stay. Blending is done in RGB and converted once afterwards; the crop keeps the upper
	// 540 rows on both sides.
	const std::string reference =
	    "color=c=0x1E3A5A:s=" + std::to_string(kBaseCX) + "x" + std::to_string(kBaseCY) +
	    ":r=1:d=1,format=rgb24[bg];[bg][1:v]overlay=320:120:format=rgb,"
	    "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p," +
	    area + "[ref]";
	for (double t : times) {
		const std::string stats = folder + "/scene-psnr.txt";
		// The same file serves all times; if it stayed, a failed ffmpeg run would be judged by the
		// figure of the time before.
		std::remove(stats.c_str());
		// Holds the size of the time without its sign: -1.5 becomes "-sseof -1.50" and 1.5 becomes
		// "-ss 1.50".
		const std::string at = Fixed(t < 0 ? -t : t, 2);
		peer::run({"ffmpeg", "-v", "error", "-nostdin", "-y", t < 0 ? "-sseof" : "-ss",
			   t < 0 ? "-" + at : at, "-i", recording, "-i", dataDir + "/live-show-picture.png", "-filter_complex",
			   reference + ";[0:v]format=yuv420p," + area +
			       "[rec];[rec][ref]psnr=stats_file=" + stats,
			   "-frames:v", "1", "-f", "null", "-"},
			  60000);
		const std::string psnr = LastValue(ReadFile(stats), "psnr_avg:");
		const std::string when = t < 0 ? at + " s before the end" : "at " + at + " s";
		report.Add(label + " PSNR " + when, psnr + " dB");
		// The limit is higher than for the screenshot, as here the recording is compared at full
		// size with a computed picture. An empty value fails as not measured.
		if (psnr.empty() || (psnr != "inf" && atof(psnr.c_str()) < 30.0))
			report.Fail("the recording's frame " + when + " (" + label + ") is " +
				    (psnr.empty() ? std::string("not measured") : psnr + " dB") +
				    " from the scene, not at least 30 dB");
	}
}

namespace
{
/* The run's log file under the configuration root (its path goes to the summary). */
std::string ReadRunLog(const std::string &configRoot, DemoReport &report)
{
	const std::string logs = configRoot + "/tavi/logs";
	std::string path;
	// A folder that cannot be opened leaves path empty, which ends in the same failure as an empty
	// log.
	if (DIR *dir = opendir(logs.c_str())) {
		while (dirent *e = readdir(dir)) {
			const std::string name = e->d_name;
			// Takes names ending in ".txt" and passes over those with "txt2" in them. The folder
			// should hold one such file: with several, the last that readdir returns wins, and
			// that order follows neither name nor date.
			if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
			    name.find("txt2") == std::string::npos)
				path = logs + "/" + name;
		}
		closedir(dir);
	}
	report.Add("log", path);
	const std::string log = ReadFile(path);
	if (log.empty())
		report.Fail("no log file under " + logs);
	return log;
}

/* The text's last non-empty line, without its line end. */
std::string LastLine(const std::string &text)
{
	// For "a\nb\r\n" the last character that counts is the "b" at 2 and the line break before it
	// is at 1, so the result is "b". Text of line ends alone gives an empty string.
	const size_t end = text.find_last_not_of("\r\n");
	if (end == std::string::npos)
		return "";
	const size_t start = text.rfind('\n', end);
	return text.substr(start == std::string::npos ? 0 : start + 1,
			   end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// Moves on by one character after a match, so overlapping matches would count separately; the
// messages searched for here do not overlap themselves.
size_t Occurrences(const std::string &text, const std::string &what)
{
	size_t n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}
} // namespace

// For a run in which reading frames back was made to fail: the user has to see it in the status
// line, and the log has to tell it once rather than for each frame.
void CheckReadbackFault(const std::string &folder, const std::string &configRoot,
			DemoReport &report)
{
	std::map<std::string, std::string> notes = ReadNotes(folder + "/ui-drive.txt");
	const std::string status = notes["status_line_failing"];
	report.Add("status line (failing)", status);
	// Compares the beginning only, so more text may follow. strlen counts bytes, as compare does,
	// not characters.
	if (status.compare(0, strlen("画面渲染失败"), "画面渲染失败") != 0)
		report.Fail("the status line did not say \"画面渲染失败\" while frames failed: \"" +
			    status + "\"");
	const std::string log = ReadRunLog(configRoot, report);
	const size_t runs = Occurrences(log, "A rendered frame could not be read back from the GPU");
	report.Add("failed read-back runs logged", std::to_string(runs));
	// None means that the failure was not logged at all, more than one that the message was
	// repeated. A missing log also counts 0 and fails here in addition.
	if (runs != 1)
		report.Fail("the read-back failure was logged " + std::to_string(runs) +
			    " times, not once");
}

// Needs both the language noted by the driver and a log without load failures, since the language
// can be set while a module still lacks its texts.
void CheckLanguage(const std::string &folder, const std::string &configRoot, DemoReport &report)
{
	std::map<std::string, std::string> notes = ReadNotes(folder + "/ui-drive.txt");
	report.Add("interface language", notes["language"]);
	if (notes["language"] != "zh_CN")
		report.Fail("the studio ran in \"" + notes["language"] + "\", not in zh_CN");
	const std::string log = ReadRunLog(configRoot, report);
	const size_t missing = Occurrences(log, "Failed to load 'zh-CN' text for module");
	if (missing)
		report.Fail(std::to_string(missing) +
			    " modules have no Chinese texts (see the log)");
}

// Reads the log for refused GL contexts, the milestones of a normal run, frame counts, unbuilt
// seams, leaked secrets and the final memory count. Apart from a missing log nothing ends it
// early.
void CheckLog(const std::string &configRoot, const DemoSecrets &secrets, DemoReport &report)
{
	const std::string log = ReadRunLog(configRoot, report);
	// ReadRunLog has already reported the failure; going on would only add a row of failures that
	// follow from it.
	if (log.empty())
		return;
	const size_t refused = Occurrences(log, "eglMakeCurrent failed");
	report.Add("eglMakeCurrent failures", std::to_string(refused));
	if (refused)
		report.Fail("the log has " + std::to_string(refused) +
			    " eglMakeCurrent failures: the core's GL context was refused");
	// Only their presence is tested, not their order or number.
	for (const char *line : {"==== Startup complete", "StartStreaming, m_bStreaming = true",
				 "StopStreaming, m_bStreaming = false", "app exit"})
		if (log.find(line) == std::string::npos)
			report.Fail(std::string("the log lacks \"") + line + "\"");

	/* The stream's own counts, as the core logs them when an output stops (only when
	 * not 0). */
	const bool outputStopped = log.find("Total drawn frames: ") != std::string::npos;
	for (const auto &count :
	     {std::make_pair("dropped frames", "Number of dropped frames due to insufficient "
					       "bandwidth/connection stalls: "),
	      std::make_pair("lagged frames", "Number of lagged frames due to rendering "
					      "lag/stalls: ")}) {
		// The last stop in the log is the one reported. Without such a line the count is 0 if an
		// output did stop, and "-" if none did and nothing is known. These figures are for
		// information and do not fail the run.
		const size_t at = log.rfind(count.second);
		report.Add(count.first,
			   at == std::string::npos
			       ? std::string(outputStopped ? "0" : "-")
			       : std::to_string(atol(log.c_str() + at + strlen(count.second))));
	}

	/* Every seam of the shipped program is built: a seam that still runs its null body
	 * says that it waits for its area, and none may. */
	std::set<std::string> waiting;
	// [^\n]* keeps a match within one log line. The set drops repeats, so an area that many calls
	// wait for is named once.
	const std::regex wait("CMainFrame: [^\n]* waits for the ([^\n]*)");
	for (std::sregex_iterator it(log.begin(), log.end(), wait), end; it != end; ++it)
		waiting.insert((*it)[1].str());
	std::string areas;
	for (const std::string &area : waiting)
		areas += (areas.empty() ? "" : ", ") + area;
	report.Add("seams waiting for", areas.empty() ? "none" : areas);
	if (!waiting.empty())
		report.Fail("a seam waits for the " + areas +
			    " (a null body ran in the shipped program)");

	// An empty value would be found in any text and is skipped. The failure message leaves the
	// secret out, so that the report does not spread it.
	for (const std::string &secret : secrets.values)
		if (!secret.empty() && log.find(secret) != std::string::npos)
			report.Fail("the log holds a secret the stand-in issued");

	/* The counted allocator's report is the program's last line: every block it handed
	 * out was given back by then. */
	const char *const leaks = "Number of memory leaks: ";
	const std::string last = LastLine(log);
	const size_t at = last.find(leaks);
	// Stays text: "-" stands for a last line without the count, and only exactly "0" passes.
	// LastLine has cut off the line end, so no stray character can spoil the comparison.
	const std::string count = at == std::string::npos ? "-" : last.substr(at + strlen(leaks));
	report.Add("memory leaks at exit", count);
	if (count != "0")
		report.Fail(at == std::string::npos
				? "the log does not end with the count of memory leaks"
				: "the program left " + count + " allocations at exit, not 0");
}

// endedAtMs has to come from the same clock as the driver's quit_at_ms, in milliseconds, because
// the two are subtracted.
void CheckQuit(const std::string &folder, long long endedAtMs, DemoReport &report)
{
	std::map<std::string, std::string> notes = ReadNotes(folder + "/ui-drive.txt");
	const std::string quit = notes["quit_at_ms"];
	if (quit.empty()) {
		report.Fail("the driver noted no quit");
		return;
	}
	const long long spent = endedAtMs - atoll(quit.c_str());
	char figure[64];
	// 1540 ms is shown as "1.5 s". The limit below uses the unrounded value, and exactly 10000 ms
	// still passes.
	snprintf(figure, sizeof(figure), "%.1f s", spent / 1000.0);
	report.Add("quit to exit", figure);
	if (spent > 10000)
		report.Fail(std::string("Tavicast64 took ") + figure + " to exit after the quit");
}

// For a run whose ingest was stalled on purpose: the status line noted at the stop has to show the
// congested state of the network, wherever in the line it stands.
void CheckStallShown(const std::string &folder, DemoReport &report)
{
	std::map<std::string, std::string> notes = ReadNotes(folder + "/ui-drive.txt");
	const std::string status = notes["status_line_at_stop"];
	report.Add("status line at the stop", status);
	if (status.find("网络:拥塞") == std::string::npos)
		report.Fail("the status line did not tell the stalled ingest: \"" + status + "\"");
}
