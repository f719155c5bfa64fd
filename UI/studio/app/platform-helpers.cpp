/* Small system helpers of the main program, over Linux and Qt. */
#include "platform-helpers.h"
#include "config-paths.h"
#include "portable-mode.h"

#include <util/platform.h>

#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cwctype>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

// Wraps flock, Qt and the environment in small calls that keep no state beyond two version values
// cached on first use. The single-instance check builds a file name from the mode and folder,
// opens that file in the configuration root and locks it without waiting. The open descriptor is
// the lock, so SingleInstanceHolder can only be moved, and the caller has to keep the returned
// holder for as long as the lock should last. The other functions are independent of each other
// and can be called in any order.
SingleInstanceHolder::SingleInstanceHolder(SingleInstanceHolder &&other) noexcept : fd(other.fd)
{
	// The source gives the descriptor up; otherwise both destructors would close it, and the first
	// close would free the lock.
	other.fd = -1;
}

SingleInstanceHolder &SingleInstanceHolder::operator=(SingleInstanceHolder &&other) noexcept
{
	// A self-move without this test would close the descriptor and then store -1, losing the lock.
	if (this != &other) {
		if (fd >= 0)
			close(fd);
		fd = other.fd;
		other.fd = -1;
	}
	return *this;
}

SingleInstanceHolder::~SingleInstanceHolder()
{
	if (fd >= 0)
		close(fd);
}

std::string SingleInstanceName(bool portable, const std::string &portable_folder)
{
	// The name is mapped as wide characters so that a non-ASCII letter becomes one "_" and not one
	// for each UTF-8 byte. iswalnum may accept accented letters, hence the extra limit of 0x80.
	// "/home/u/tavi" gives "TAVILivePortable_home_u_tavi".
	std::wstring wide =
	    portable ? L"TAVILivePortable" + QString::fromStdString(portable_folder).toStdWString()
		     : std::wstring(L"TAVILiveCore");
	std::string name;
	for (wchar_t c : wide)
		name += std::iswalnum((wint_t)c) && c < 0x80 ? (char)c : '_';
	/* A file name has at most 255 bytes. */
	if (name.size() > 255)
		name.resize(255);
	return name;
}

/* The configuration root the lock protects: every instance that would write its files
 * meets the same lock there, whatever its runtime folder. */
static std::string lock_folder()
{
	char root[512];
	if (UserConfigPath(root, sizeof(root), "") <= 0)
		return std::string();
	char absolute[512];
	// When no absolute form can be had, the path as UserConfigPath gave it still serves.
	if (os_get_abs_path(root, absolute, sizeof(absolute)) > 0)
		return absolute;
	return root;
}

SingleInstanceResult CheckSingleInstanceIn(const std::string &folder)
{
	// Stays empty when either path call fails; the name is then just "TAVILivePortable".
	std::string portable_folder;
	if (IsPortableMode()) {
		char relative[512], absolute[512];
		if (UserConfigPath(relative, sizeof(relative), "") > 0 &&
		    os_get_abs_path(relative, absolute, sizeof(absolute)) > 0)
			portable_folder = absolute;
	}
	SingleInstanceResult result;
	// A given folder changes only where the lock file lies, not its name.
	std::string dir = folder.empty() ? lock_folder() : folder;
	if (dir.empty())
		return result;
	std::string path = dir + "/" + SingleInstanceName(IsPortableMode(), portable_folder);
	// The file is left in place afterwards: the lock counts, not the file's existence, so one left
	// by a crash blocks nobody. O_CLOEXEC keeps a started program from inheriting the descriptor
	// and holding the lock after this process has ended.
	int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return result;
	// LOCK_NB makes a second instance return at once instead of waiting for the first to end. The
	// lock belongs to this one open of the file, so a second call in the same process also meets
	// it while the first holder lives.
	if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		close(fd);
		result.already_running = true;
		return result;
	}
	result.holder = SingleInstanceHolder(fd);
	return result;
}

SingleInstanceResult CheckSingleInstance()
{
	return CheckSingleInstanceIn(std::string());
}

bool SetAudioDuckingOptOut(bool)
{
	return false;
}

bool IsRunningOnWine()
{
	return false;
}

uint32_t GetWindowsVersionPacked()
{
	static const uint32_t packed = []() {
		struct win_version_info ver = {};
		get_win_ver(&ver);
		// Version 10.0 packs to 0xA00 and 6.3 to 0x603, so packed values compare in version order.
		return (uint32_t)(ver.major << 8 | ver.minor);
	}();
	return packed;
}

bool IsBuild19041OrLater(uint32_t packed_version, int build)
{
	// 0xA00 passes with build 19041 and fails with 19040; 0xA01 passes with any build, 0x603 with
	// none.
	return packed_version > 0xA00 || (packed_version == 0xA00 && build >= 19041);
}

bool IsWindows10Build19041OrLater()
{
	static const bool later = []() {
		struct win_version_info ver = {};
		get_win_ver(&ver);
		return IsBuild19041OrLater(GetWindowsVersionPacked(), ver.build);
	}();
	return later;
}

void SetWindowTopmost(QWidget *widget, bool topmost)
{
	if (!widget)
		return;
	Qt::WindowFlags flags = widget->windowFlags();
	flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
	/* setWindowFlags would hide and re-create a shown window; changing the native
	 * window's flags in place keeps its place, size and activation. */
	QWindow *window = widget->windowHandle();
	if (window) {
		// Updates only the widget's own record, so that a later windowFlags() agrees with the
		// native window changed next.
		widget->overrideWindowFlags(flags);
		window->setFlags(flags);
	} else {
		widget->setWindowFlags(flags);
	}
}

void EnableWindowFileDrop(QWidget *widget)
{
	if (widget)
		widget->setAcceptDrops(true);
}

std::optional<long> EnableDwmComposition(bool)
{
	return std::nullopt;
}

std::string GetMyVideosFolder()
{
	std::string folder =
	    QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
	// An overlong path is dropped whole, since a cut one would name another folder.
	return folder.size() > 259 ? std::string() : folder;
}

/* "fr_CA.UTF-8@euro" -> "fr-CA"; empty for the portable locales. */
static std::string language_tag(std::string name)
{
	// Cutting comes before the comparison so that "C.UTF-8" is recognised as "C" too.
	name = name.substr(0, name.find_first_of(".@"));
	if (name == "C" || name == "POSIX")
		return std::string();
	std::replace(name.begin(), name.end(), '_', '-');
	return name.size() > 259 ? std::string() : name;
}

std::vector<std::string> GetPreferredUiLanguages()
{
	std::vector<std::string> languages;
	auto add = [&languages](const std::string &value) {
		std::string tag = language_tag(value);
		if (!tag.empty() &&
		    std::find(languages.begin(), languages.end(), tag) == languages.end())
			languages.push_back(tag);
	};
	// Earlier variables rank higher: LANGUAGE "fr_CA:fr" with LANG "fr_CA.UTF-8" gives "fr-CA",
	// "fr", the last being a repeat.
	for (const char *variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
		const char *value = getenv(variable);
		std::string list = value ? value : "";
		size_t start = 0;
		for (size_t colon; (colon = list.find(':', start)) != std::string::npos;
		     start = colon + 1)
			add(list.substr(start, colon - start));
		// The part after the last colon, or the whole value when it has none; an unset variable
		// adds an empty text, which is dropped.
		add(list.substr(start));
	}
	return languages;
}
