/* The world the studio demo prepares around Tavicast64: a fresh folder, an Xvfb server when
 * there is no display, the private PulseAudio daemon, the live-service stand-in with the
 * demo account (its head picture on the image host) and the replies of a live start, an
 * NSS database in the program's HOME trusting the stand-in's CA for the web views, the
 * local nginx-rtmp ingest, and a configuration root (global settings with the sealed saved account
 * and the start-live choices, the demo profile, the scene collection from data/tavi/studio-demo/).
 * End() ends what it started by their own pids in the order nginx, stand-in, PulseAudio, Xvfb (the
 * program itself is ended before, by the caller).  One per process. */
#pragma once

#include "live-service-runner.h"
#include "nginx-rtmp.h"
#include "pulse-daemon.h"
#include "xvfb-server.h"

#include <memory>
#include <string>

/* The demo account's secrets; the run's log must hold none of them. */
struct DemoAccount {
	std::string taviid = "880001";
	std::string access_token;
	std::string session_id;
	std::string room_id = "990001";
	std::string token;
};

class DemoWorld
{
      public:
	/* The empty file every run's folder holds, so that a later run removes only a folder
	 * a run made. */
	static constexpr const char *kRunMark = ".tavi-studio-demo";

	/* runRoot: the run tree (bin/64bit, data/); folder: the fresh folder of this run;
	 * defaultFolder: folder is the run tree's own studio-demo/, which is always made
	 * afresh (a folder the host names is removed only when empty or marked). */
	DemoWorld(std::string runRoot, std::string folder, bool defaultFolder = true);
	~DemoWorld();

	/* Each step says what failed in error and returns false. */
	bool MakeFolder(std::string &error);
	/* Starts Xvfb when DISPLAY is unset; display() is the display to use either way. */
	bool StartDisplay(std::string &error);
	bool StartAudio(std::string &error);
	bool StartService(std::string &error);
	bool StartIngest(std::string &error);
	bool WriteConfiguration(std::string &error);

	/* The environment of Tavicast64 (on top of this process's, which the audio daemon
	 * and the stand-in runner already set); driverFields are added to the driver's
	 * parameter text (":windows=1", ":fault=readback"). */
	void ExportProgramEnvironment(bool withDriver, int seconds,
				      const std::string &driverFields = std::string()) const;

	/* The ingest's recording holds a stream (more than 64 KiB of it). */
	bool IngestReceiving() const;
	/* Stops (SIGSTOP) or resumes (SIGCONT) the ingest: stopped, it keeps its connections
	 * and reads nothing, as an ingest whose host hangs. */
	void StallIngest(bool stalled);

	/* Copies what the checks and the summary read out of the folders that End() removes
	 * (the ingest's recording, the stand-in's journals), then ends everything. */
	void KeepResults();
	/* Copies the stand-in's and the ingest's folders into the run folder (--keep). */
	void KeepFolders();
	void End();

	const std::string &folder() const { return folder_; }
	const std::string &display() const { return display_; }
	std::string configRoot() const { return folder_ + "/config"; }
	/* The program's HOME: the web views' NSS database that trusts the stand-in's CA. */
	std::string homeDir() const { return folder_ + "/home"; }
	/* The videos folder the program's desktop names (the recording folder it offers). */
	std::string videosDir() const { return folder_ + "/Videos"; }
	/* The host's head picture on the image host (the profile's "avatar" names it). */
	std::string HeadPicturePath() const;
	std::string recording() const { return folder_ + "/recording.flv"; }
	std::string journal() const { return folder_ + "/journal.jsonl"; }
	std::string mediaLog() const { return folder_ + "/media-log.jsonl"; }
	const DemoAccount &account() const { return account_; }
	LiveServiceRunner *service() const { return service_.get(); }

      private:
	bool PutHeadPicture(std::string &error);
	bool TrustServiceCa(std::string &error);

	std::string runRoot_;
	std::string folder_;
	bool defaultFolder_;
	std::string display_;
	DemoAccount account_;
	std::unique_ptr<peer::xvfb_server> xvfb_;
	std::unique_ptr<PulseDaemon> pulse_;
	std::unique_ptr<LiveServiceRunner> service_;
	std::unique_ptr<NginxRtmp> ingest_;
};
