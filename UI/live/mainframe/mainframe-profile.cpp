/* The profile of CMainFrame: its folder and "basic.ini", the defaults applied on every
 * start and the simple-output encoders after the modules are loaded. */
#include "mainframe.h"
#include "models/encoder-fallback.h"
#include "models/profile-defaults.h"

#include "config-paths.h"
#include "damaged-files.h"
#include "dialog-helpers.h"
#include "platform-helpers.h"
#include "studio-functions.h"
#include "ui-locale.h"
#include "zub-app.h"

#include <util/base.h>
#include <util/platform.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

// Finds the profile folder, opens its "basic.ini" and fills in defaults, all on the one config the
// window owns. InitBasicConfig comes first: it builds its paths with ProfileFilePath, opens the
// file and ends in ApplyProfileDefaults. The encoder steps and SaveConfig then work on that opened
// config. A failure in the opening steps is told in a box and returned as false.
int CMainFrame::ProfileFilePath(char *buf, size_t size, const char *file) const
{
	char profiles[512];
	const char *dir = config_get_string(App()->GlobalConfig(), "Basic", "ProfileDir");
	if (!dir || !buf)
		return -1;
	int ret = ProgramDataPath(profiles, sizeof(profiles), "tavi/basic/profiles");
	if (ret <= 0)
		return ret;
	// No file name asks for the folder itself. With profiles "/p" and dir "Main", "basic.ini"
	// gives "/p/Main/basic.ini" and the result 17, its length.
	if (!file || !*file)
		return snprintf(buf, size, "%s/%s", profiles, dir);
	return snprintf(buf, size, "%s/%s/%s", profiles, dir, file);
}

bool CMainFrame::InitBasicConfig()
{
	ProfilerScope section("ZUBBasic::InitBasicConfig");

	char path[512];
	if (ProfileFilePath(path, sizeof(path), "") <= 0) {
		ZUBErrorBox(nullptr, "Failed to get profile path");
		return false;
	}
	// Only -1 counts as a failure, so a folder left by an earlier start is accepted.
	if (os_mkdir(path) == -1) {
		ZUBErrorBox(nullptr, "Failed to create profile path");
		return false;
	}
	if (ProfileFilePath(path, sizeof(path), "basic.ini") <= 0) {
		ZUBErrorBox(nullptr, "Failed to get base.ini path");
		return false;
	}

	// The previous config is let go before the file is opened again; if opening fails, the member
	// stays empty.
	m_profileConfig.reset();
	config_t *opened = nullptr;
	int code = OpenConfigKeepingDamaged(&opened, path);
	if (code != CONFIG_OK) {
		ZUBErrorBox(nullptr, "Failed to open basic.ini: %d", code);
		return false;
	}
	m_profileConfig.reset(opened);

	// Only a profile without a name gets one, from the global config or else empty, and it is
	// saved at once.
	if (!config_get_string(opened, "General", "Name")) {
		const char *name = config_get_string(App()->GlobalConfig(), "Basic", "Profile");
		config_set_string(opened, "General", "Name", name ? name : "");
		SaveProfileSafely(opened);
	}
	return ApplyProfileDefaults();
}

bool CMainFrame::ApplyProfileDefaults()
{
	if (QGuiApplication::screens().isEmpty()) {
		ZUBErrorBox(nullptr, "There appears to be no monitors.  Er, this technically "
				     "shouldn't be possible.");
		return false;
	}
	QScreen *primary = QGuiApplication::primaryScreen();
	// The size is in logical units, so it is scaled to real pixels: 1280x720 at a ratio of 1.5
	// gives 1920x1080.
	const QSize pixels = primary->size() * primary->devicePixelRatio();

	ProfileDefaultInputs inputs;
	DefaultScreenSize(pixels.width(), pixels.height(),
			  config_get_bool(App()->GlobalConfig(), "General", "Pre19Defaults"),
			  inputs.screenCX, inputs.screenCY);
	inputs.myVideos = GetMyVideosFolder();
	inputs.monitoringDeviceName =
	    LookupUiText("Basic.Settings.Advanced.Audio.MonitoringDevice.Default");
	SetProfileDefaults(ProfileConfig(), inputs);

	// Built once; a later call keeps the existing object.
	if (!m_roomPromptSettings)
		m_roomPromptSettings = BuildRoomPromptSettings(ProfileConfig());
	return true;
}

void CMainFrame::ApplyEncoderDefaults()
{
	ApplySimpleEncoderDefaults(ProfileConfig());
}

void CMainFrame::FallBackToSoftwareEncoder()
{
	FallBackSimpleEncoders(ProfileConfig(), HasEncoderType);
}

void CMainFrame::SaveConfig()
{
	// Without a config there is nothing to save, so this does nothing.
	if (ProfileConfig())
		SaveProfileSafely(ProfileConfig());
}
