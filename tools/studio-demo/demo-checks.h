/* What the studio demo checks after Tavicast64 ended: the ingest's recording (ffprobe,
 * astats), the stand-in's journal and media log in order, the screenshot against a frame
 * of the recording (ffmpeg's psnr), the driver's notes and the run's log file.  Each check
 * adds its failures to the report and its figures to the summary. */
#pragma once

#include "live-service-runner.h"

#include <string>
#include <vector>

struct DemoReport {
	std::vector<std::string> failures;
	std::vector<std::pair<std::string, std::string>> summary; /* label, value */

	void Fail(const std::string &what) { failures.push_back(what); }
	void Add(const std::string &label, const std::string &value)
	{
		summary.emplace_back(label, value);
	}
};

/* The secrets the stand-in issued to the program; none may reach its log. */
struct DemoSecrets {
	std::vector<std::string> values;
};

/* H.264 1280x720 at about 30 fps with keyframes a second apart (one frame either way),
 * AAC that is not silent, seconds +- 2 long. */
void CheckRecording(const std::string &path, int seconds, const std::string &folder,
		    DemoReport &report);

/* The journal's order from the sign-in to the stop, the heartbeats while live, the stream
 * name of the stop and the media log's push records; adds the stream name (the secret
 * part of the push address) to secrets. */
void CheckJournal(const std::vector<StandInRequest> &journal,
		  const std::vector<StandInMediaLog> &mediaLog, DemoReport &report,
		  DemoSecrets &secrets);

/* The driver's notes (OUT/ui-drive.txt): every step done, the live button's time and
 * the status line read while live; the screenshot's canvas against a recording frame. */
void CheckScreenshot(const std::string &folder, const std::string &recording, int seconds,
		     DemoReport &report);

/* Frames of the recording at the given times (seconds from its start; a negative time
 * counts from its end) against the scene's known picture: its background colour with the
 * picture of dataDir over it, above the title (which is masked), at least 30 dB each.
 * label names the frames in the summary and the failures. */
void CheckSceneFrames(const std::string &recording, const std::string &dataDir,
		      const std::string &folder, const std::vector<double> &times,
		      const std::string &label, DemoReport &report);

/* The driver's notes of the read-back fault: the status line read while frames failed
 * says so, and the log has the failure's line once (not per frame). */
void CheckReadbackFault(const std::string &folder, const std::string &configRoot,
			DemoReport &report);

/* The studio ran as the Chinese host the demo shows: its language as the driver read it
 * is zh_CN and every module loaded its Chinese texts (the log says which did not). */
void CheckLanguage(const std::string &folder, const std::string &configRoot, DemoReport &report);

/* The run's log file under the configuration root: the start-up, the start and stop of
 * the stream, the exit and the seams' lines, no refused make-current of the core's GL
 * context, none of the secrets, and the count of memory leaks at exit as its last line,
 * which must be 0.  The log's path goes to the summary. */
void CheckLog(const std::string &configRoot, const DemoSecrets &secrets, DemoReport &report);

/* The time from the host's quit (the driver's "quit_at_ms" note in folder) to the program's
 * exit (endedAtMs, ms since the epoch): reported, and at most 10 s. */
void CheckQuit(const std::string &folder, long long endedAtMs, DemoReport &report);
/* The status line the driver read as the host ended a show whose ingest had stalled for
 * most of it ("status_line_at_stop" in folder's notes) tells the congestion ("网络:拥塞"). */
void CheckStallShown(const std::string &folder, DemoReport &report);
