/* Small system helpers of the main program: the single-instance lock, the audio-ducking
 * preference, the Wine check, the system version, a window's stays-on-top state and file
 * drops, desktop composition, the videos folder and the preferred interface languages.
 * Interface thread, except where a function says otherwise. */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QWidget;

/* Holds the single-instance lock: an exclusive lock on a file in the configuration root
 * it protects, freed when the holder goes or the process dies. */
class SingleInstanceHolder
{
      public:
	SingleInstanceHolder() = default;
	explicit SingleInstanceHolder(int fd) : fd(fd) {}
	SingleInstanceHolder(SingleInstanceHolder &&other) noexcept;
	SingleInstanceHolder &operator=(SingleInstanceHolder &&other) noexcept;
	SingleInstanceHolder(const SingleInstanceHolder &) = delete;
	SingleInstanceHolder &operator=(const SingleInstanceHolder &) = delete;
	~SingleInstanceHolder();

	bool held() const { return fd >= 0; }

      private:
	int fd = -1;
};

struct SingleInstanceResult {
	SingleInstanceHolder holder;
	/* Another instance holds the lock. */
	bool already_running = false;
};

/* The lock's name: "TAVILivePortable" and the absolute portable configuration folder in
 * portable mode, else "TAVILiveCore"; every character that is not a letter or digit
 * becomes "_". */
std::string SingleInstanceName(bool portable, const std::string &portable_folder);

/* Takes the lock named by SingleInstanceName for the current mode, in `folder` (empty:
 * the configuration root, the portable one in portable mode).  When the lock file cannot be opened
 * the holder is empty and the program runs as the only instance. */
SingleInstanceResult CheckSingleInstanceIn(const std::string &folder);
SingleInstanceResult CheckSingleInstance();

/* There is no communications ducking to opt out of: nothing changes, false. */
bool SetAudioDuckingOptOut(bool opt_out);

/* Never running on Wine here: false. */
bool IsRunningOnWine();

/* major * 256 + minor of the system version as the platform layer reports it, cached on
 * first use (0 unless a test gave the version stand-in a value). */
uint32_t GetWindowsVersionPacked();
/* True for a packed version above 0xA00, or 0xA00 with build 19041 or later; cached. */
bool IsWindows10Build19041OrLater();
/* The rule above for given values. */
bool IsBuild19041OrLater(uint32_t packed_version, int build);

/* Puts the widget's window into the stays-on-top band or takes it out, without moving,
 * resizing or activating it. */
void SetWindowTopmost(QWidget *widget, bool topmost);

/* Lets the widget accept dropped files. */
void EnableWindowFileDrop(QWidget *widget);

/* There is no desktop-composition call here: nothing, every time, without retrying. */
std::optional<long> EnableDwmComposition(bool enable);

/* The XDG videos folder in UTF-8 (at most 259 bytes), empty when there is none. */
std::string GetMyVideosFolder();

/* Language tags from LANGUAGE (a ":" list), LC_ALL, LC_MESSAGES and LANG in this order:
 * "fr_CA.UTF-8" gives "fr-CA"; "C", "POSIX", empty values and repeats are left out. */
std::vector<std::string> GetPreferredUiLanguages();
