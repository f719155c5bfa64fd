/* The update check: the daily gate in updater.ini, the version request, updater.json
 * written whole or not at all, the host's choice and the start of the updater. */
#include "check-updater.h"

#include "application-dir.h"
#include "chat-room-manager.h"
#include "config-dirs.h"
#include "http-client.h"
#include "live-endpoints.h"
#include "tavi-message-box.h"
#include "text-helpers.h"

#include "util/base.h"

#include <QDate>
#include <QFile>
#include <QSettings>

#include <cjson/cJSON.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// Runs the update check from the day gate to the hand-over to a separate updater program.
// CheckUpdate passes the gate, sends the account, version and level from the session store, and
// gives the reply body to AnswerUpdate, which can also be called alone with a body fetched
// elsewhere. AnswerUpdate saves the reply's data object before it asks the host, because
// StartUpdater passes the saved file's path to the new process. The studio ends only after that
// process has started, through end_program when one is set.
extern char **environ;

namespace
{

const char *const kStudioVersion = "5.4.7.3";
const char *const kUpdaterDir = "tavi/temp/updater/";

std::function<void(int)> end_program;

/* True when the day was already checked; otherwise records today, before the request,
 * so that a failing check also counts for the day. */
bool CheckedToday()
{
	std::string dir = GetConfigPathAndMakeDir(kUpdaterDir);
	QString ini = QString::fromStdString(dir) + "updater.ini";
	bool existed = QFile::exists(ini);
	QSettings settings(ini, QSettings::IniFormat);
	settings.setIniCodec("GB2312");
	QString today = QDate::currentDate().toString("yyyy-MM-dd");
	// The day is compared as text for equality, so any other stored day, even a later one, lets
	// the check run.
	if (existed && settings.value("last_check").toString() == today)
		return true;
	settings.setValue("last_check", today);
	settings.sync();
	return false;
}

bool WriteAll(int fd, const std::string &bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		// write may take fewer bytes than offered: if 600 of 1000 are taken, the next round starts
		// at offset 600 with 400 left.
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0)
			return false;
		done += (size_t)n;
	}
	return true;
}

/* The updater must never read a half-written answer: the text goes to a temporary file
 * that replaces the old one only once it is complete on disk. */
bool ReplaceFile(const std::string &path, const std::string &bytes)
{
	std::string tmp = path + ".tmp";
	int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
	// close stands first in the condition, so the descriptor is released even after a failed write
	// or fsync.
	ok = close(fd) == 0 && ok;
	// The temporary file lies in the same directory, so rename swaps it in as one step; on failure
	// the old file stays.
	if (ok && rename(tmp.c_str(), path.c_str()) == 0)
		return true;
	unlink(tmp.c_str());
	return false;
}

int ParseFailed()
{
	blog(LOG_ERROR, "更新接口返回数据解析失败");
	return -1;
}

bool AskToUpdate()
{
	TAVIMessageBox box(nullptr, true);
	box.AddButton(QString::fromUtf8("更新"), true);
	box.AddButton(QString::fromUtf8("跳过"), false);
	return box.Exec(QString(), QString::fromUtf8("发现新版本！是否更新？")) == 0;
}

} // namespace

int CheckUpdater::CheckUpdate(bool daily)
{
	// With daily false CheckedToday is not called, so a check on demand neither stops at the gate
	// nor uses up the day's check.
	if (daily && CheckedToday())
		return -1;

	std::string reply;
	if (RequestVersionUpdate(reply) != 0)
		return -1;
	return AnswerUpdate(reply);
}

int CheckUpdater::AnswerUpdate(const std::string &reply)
{
	std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(reply.c_str()),
							      cJSON_Delete);
	cJSON *data = root ? cJSON_GetObjectItem(root.get(), "data") : nullptr;
	cJSON *is_update = data ? cJSON_GetObjectItem(data, "is_update") : nullptr;
	if (!is_update)
		return ParseFailed();
	if (is_update->valueint == 0)
		return 1;
	cJSON *is_download = cJSON_GetObjectItem(data, "is_download");
	if (!is_download)
		return ParseFailed();

	std::unique_ptr<char, decltype(&free)> text(cJSON_PrintUnformatted(data), free);
	std::string json_path = GetConfigPathAndMakeDir(kUpdaterDir) + "updater.json";
	if (!text || !ReplaceFile(json_path, text.get())) {
		blog(LOG_ERROR, "保存更新数据到json文件失败");
		return -1;
	}

	// is_download 1 starts the updater without a question; with 0, a skip returns 2 and leaves the
	// new updater.json in place.
	if (is_download->valueint != 1 && !AskToUpdate())
		return 2;
	if (!StartUpdater(json_path)) {
		blog(LOG_ERROR, "启动更新程序失败");
		return -2;
	}
	return 0;
}

int CheckUpdater::RequestVersionUpdate(std::string &reply)
{
	chatRoomManager &store = Singleton<chatRoomManager>::get_instance();
	std::string body = "taviid=" + UrlEncode(store.GetTaviid()) +
			   "&version=" + UrlEncode(kStudioVersion) +
			   "&level=" + UrlEncode(std::to_string(store.GetCharmLevel()));
	std::string url = "https://" + GetLiveEndpoints().api_host + "/zub/version/update?";
	long status = 0;
	if (!http_request(reply, url, true, body, status) || status != 200) {
		blog(LOG_ERROR, "检测更新接口返回失败");
		return -1;
	}
	return 0;
}

bool CheckUpdater::StartUpdater(const std::string &json_path)
{
	std::string dir = LiveApplicationDir();
	std::string program = dir + "/updater";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
	std::vector<char *> argv = {const_cast<char *>(program.c_str()),
				    const_cast<char *>(json_path.c_str()), nullptr};
	pid_t pid = 0;
	// posix_spawn returns the error number itself, and the directory change applies to the child
	// alone.
	int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (err != 0)
		return false;
	if (end_program)
		end_program(0);
	else
		std::exit(0);
	// Reached only with end_program set, as std::exit does not return.
	return true;
}

void CheckUpdater::SetEndProgram(std::function<void(int status)> end)
{
	end_program = std::move(end);
}
