/* The studio demo's world: folder, display, audio, stand-in, ingest and configuration
 * root (see demo-world.h). */
#include "demo-world.h"

#include "encrypt-decrypted.h"
#include "live-show-replies.h"
#include "machine-identity.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <sstream>

namespace
{
/* The saved account's last field, as a dialog login with "自动登录" stores it. */
const char *const kDialogMac = "1";

std::string Fresh(size_t bytes)
{
	std::ifstream random("/dev/urandom", std::ios::binary);
	static const char hex[] = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < bytes; i++) {
		const unsigned char c = (unsigned char)random.get();
		out += hex[c >> 4];
		out += hex[c & 15];
	}
	return out;
}

bool WriteFile(const std::string &path, const std::string &text, std::string &error)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << text;
	out.close();
	if (!out) {
		error = "cannot write " + path;
		return false;
	}
	chmod(path.c_str(), 0600);
	return true;
}

bool MakeDirs(const std::string &path, std::string &error)
{
	std::string sofar;
	std::istringstream parts(path);
	for (std::string part; std::getline(parts, part, '/');) {
		sofar += part + "/";
		if (part.empty())
			continue;
		if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
			error = "cannot make " + sofar;
			return false;
		}
	}
	return true;
}

std::string ReadFile(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
	for (size_t at = text.find(from); at != std::string::npos;
	     at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
	return text;
}

} // namespace

DemoWorld::DemoWorld(std::string runRoot, std::string folder, bool defaultFolder)
    : runRoot_(std::move(runRoot)), folder_(std::move(folder)), defaultFolder_(defaultFolder)
{
}

DemoWorld::~DemoWorld()
{
	End();
}

bool DemoWorld::MakeFolder(std::string &error)
{
	/* Fresh: what an earlier run left goes first.  A folder the host named is removed only
	 * when it is empty or an earlier run made it (it holds the run's mark). */
	const std::string mark = folder_ + "/" + kRunMark;
	if (!defaultFolder_ && access(mark.c_str(), F_OK) != 0 && rmdir(folder_.c_str()) != 0 &&
	    errno != ENOENT) {
		error = folder_ + " is not empty and not a folder of an earlier run (no " +
			kRunMark + "): not removed";
		return false;
	}
	peer::run({"rm", "-rf", folder_}, 60000);
	return MakeDirs(folder_, error) && WriteFile(mark, "", error);
}

bool DemoWorld::StartDisplay(std::string &error)
{
	const char *display = getenv("DISPLAY");
	if (display && *display) {
		display_ = display;
		return true;
	}
	xvfb_ = std::make_unique<peer::xvfb_server>();
	if (!xvfb_->start("1920x1080x24")) {
		error = "Xvfb did not start";
		return false;
	}
	display_ = xvfb_->display;
	return true;
}

bool DemoWorld::StartAudio(std::string &error)
{
	pulse_ = std::make_unique<PulseDaemon>();
	if (!pulse_->start()) {
		error = "the PulseAudio daemon did not start (" + pulse_->log_path() + ")";
		return false;
	}
	return true;
}

bool DemoWorld::StartService(std::string &error)
{
	service_ = std::make_unique<LiveServiceRunner>(folder_);
	if (!service_->start()) {
		error = "the live-service stand-in did not start";
		return false;
	}
	account_.access_token = Fresh(16);
	account_.session_id = Fresh(16);
	account_.token = Fresh(16);
	StandInAccount account;
	account.taviid = account_.taviid;
	account.access_token = account_.access_token;
	account.session_id = account_.session_id;
	account.room_id = account_.room_id;
	account.token = account_.token;
	account.name = "演示主播";
	/* The profile names the host's head picture on the image host, which serves it. */
	account.avatar = service_->image_url("/" + HeadPicturePath());
	if (!PutHeadPicture(error))
		return false;
	/* The push names the host by this id, a decimal 32-bit number. */
	account.encryp_id = "71234567";
	if (!service_->add_account(account)) {
		error = "the stand-in refused the demo account";
		return false;
	}
	if (!TrustServiceCa(error))
		return false;
	/* The room preparation grants every mode; the show's reports are answered. */
	if (!mainframetest::ScriptShowReplies(*service_)) {
		error = "the stand-in refused the replies of a live start";
		return false;
	}
	return true;
}

std::string DemoWorld::HeadPicturePath() const
{
	const std::string &id = account_.taviid;
	return "album/" + id.substr(0, 2) + "/" + id.substr(2, 2) + "/" + id + "_S.jpg";
}

bool DemoWorld::PutHeadPicture(std::string &error)
{
	const std::string file = folder_ + "/head.jpg";
	if (!peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			"color=c=0xff8040:s=96x96", "-frames:v", "1", file},
		       60000)
		 .ok()) {
		error = "ffmpeg did not draw the head picture";
		return false;
	}
	const std::string bytes = ReadFile(file);
	if (bytes.empty() || !service_->put_file(HeadPicturePath(), bytes)) {
		error = "the stand-in refused the head picture";
		return false;
	}
	return true;
}

bool DemoWorld::TrustServiceCa(std::string &error)
{
	/* The web views verify the stand-in's certificate through the user's NSS database:
	 * one of the program's own HOME holds the run's CA. */
	const std::string db = homeDir() + "/.pki/nssdb";
	if (!MakeDirs(db, error))
		return false;
	if (!peer::run({"certutil", "-d", "sql:" + db, "-N", "--empty-password"}, 60000).ok() ||
	    !peer::run({"certutil", "-d", "sql:" + db, "-A", "-t", "C,,", "-n",
			"tavi-live-service-demo-ca", "-i", service_->ca_path()},
		       60000)
		 .ok()) {
		error = "certutil could not make the web views' NSS database";
		return false;
	}
	return true;
}

bool DemoWorld::StartIngest(std::string &error)
{
	/* A private ingest: the stream name is the secret part of the push address. */
	ingest_ = std::make_unique<NginxRtmp>(folder_, NginxRtmp::Names::hidden);
	if (!ingest_->start()) {
		error = "nginx with its RTMP module did not start";
		return false;
	}
	if (!service_->set_ingest_port(ingest_->port())) {
		error = "the stand-in refused the ingest's port";
		return false;
	}
	return true;
}

bool DemoWorld::WriteConfiguration(std::string &error)
{
	const std::string tavi = configRoot() + "/tavi";
	const std::string profile = tavi + "/basic/profiles/StudioDemo";
	const std::string scenes = tavi + "/basic/scenes";
	if (!MakeDirs(profile, error) || !MakeDirs(scenes, error) ||
	    !MakeDirs(videosDir(), error) || !MakeDirs(homeDir() + "/.config", error))
		return false;
	/* The desktop's user folders, as a session would have them: the recording folder the
	 * program offers is a real one of the run, not one of a daemon's private folders. */
	if (!WriteFile(homeDir() + "/.config/user-dirs.dirs",
		       "XDG_VIDEOS_DIR=\"" + videosDir() + "\"\n", error))
		return false;

	const std::string sealed = EncryptString(
	    account_.access_token + ":" + account_.taviid + ":" + kDialogMac, GetMacAddress());
	const std::string global = "[General]\n"
				   "taviCode=" +
				   sealed +
				   "\n"
				   "LinkMode=1\n"
				   "RoomTitle=演示直播\n"
				   "TagType=游戏\n"
				   "EnableLink=0\n"
				   "GroupNode=0\n"
				   "\n[Basic]\n"
				   "Profile=Studio demo\n"
				   "ProfileDir=StudioDemo\n"
				   "SceneCollection=Studio demo\n"
				   "SceneCollectionFile=StudioDemo\n";
	const std::string basic =
	    "[General]\nName=Studio demo\n"
	    "\n[Video]\nBaseCX=1280\nBaseCY=720\nOutputCX=1280\nOutputCY=720\n"
	    "FPSType=1\nFPSInt=30\nFPSCommon=30\nFPSNum=30\nFPSDen=1\n"
	    "\n[Output]\nMode=Simple\n"
	    "\n[SimpleOutput]\nVBitrate=2500\nABitrate=160\n"
	    "StreamEncoder=x264\nPreset=veryfast\n"
	    "\n[Audio]\nSampleRate=48000\nChannelSetup=Stereo\n";
	const std::string data = runRoot_ + "/data/tavi";
	const std::string collection =
	    ReplaceAll(ReadFile(data + "/studio-demo/studio-demo.json"), "@DATA@", data);
	if (collection.empty()) {
		error = "no scene collection in " + data + "/studio-demo/";
		return false;
	}
	return WriteFile(tavi + "/global.ini", global, error) &&
	       WriteFile(profile + "/basic.ini", basic, error) &&
	       WriteFile(scenes + "/StudioDemo.json", collection, error);
}

void DemoWorld::ExportProgramEnvironment(bool withDriver, int seconds,
					 const std::string &driverFields) const
{
	service_->export_environment();
	setenv("TAVI_LIVE_IM_HOST", ("127.0.0.1:" + std::to_string(service_->port())).c_str(), 1);
	setenv("DISPLAY", display_.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	setenv("TAVI_CONFIG_ROOT", configRoot().c_str(), 1);
	setenv("HOME", homeDir().c_str(), 1);
	setenv("XDG_CONFIG_HOME", (homeDir() + "/.config").c_str(), 1);
	/* The host the demo shows works on a Chinese desktop: the studio's own texts and its
	 * modules' follow the desktop's first language, as the live windows' always are. */
	setenv("LANGUAGE", "zh_CN", 1);
	/* The web views' sandbox refuses to run as root. */
	if (geteuid() == 0)
		setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
	if (withDriver) {
		setenv("QT_PLUGIN_PATH", (runRoot_ + "/ui-drive").c_str(), 1);
		setenv("QT_QPA_GENERIC_PLUGINS",
		       ("tavi-ui-drive:seconds=" + std::to_string(seconds) + ":out=" + folder_ +
			driverFields)
			   .c_str(),
		       1);
	}
}

void DemoWorld::KeepResults()
{
	if (ingest_ && !ingest_->dir().empty()) {
		ingest_->stop();
		const std::string stream = ingest_->dir() + "/stream.flv";
		if (access(stream.c_str(), F_OK) == 0)
			peer::run({"cp", stream, recording()}, 60000);
	}
	if (service_ && !service_->dir().empty()) {
		peer::run({"cp", service_->dir() + "/journal.jsonl", journal()}, 60000);
		peer::run({"cp", service_->dir() + "/media-log.jsonl", mediaLog()}, 60000);
	}
}

void DemoWorld::KeepFolders()
{
	if (service_ && !service_->dir().empty())
		peer::run({"cp", "-a", service_->dir(), folder_ + "/service"}, 60000);
	if (ingest_ && !ingest_->dir().empty())
		peer::run({"cp", "-a", ingest_->dir(), folder_ + "/ingest"}, 60000);
}

bool DemoWorld::IngestReceiving() const
{
	struct stat st;
	return ingest_ && stat(ingest_->recording().c_str(), &st) == 0 && st.st_size > 65536;
}

void DemoWorld::StallIngest(bool stalled)
{
	if (ingest_ && ingest_->pid() > 0)
		kill(ingest_->pid(), stalled ? SIGSTOP : SIGCONT);
}

void DemoWorld::End()
{
	ingest_.reset();
	service_.reset();
	pulse_.reset();
	xvfb_.reset();
}
