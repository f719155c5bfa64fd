/* The profile's defaults. */
#include "profile-defaults.h"
#include "studio-functions.h"

#include <util/base.h>

// Prepares a profile for use and turns its room prompt options into a settings object.
// SetProfileDefaults converts old keys, registers defaults, and has the canvas and output sizes
// written into the file itself, the output size coming from ScaledOutputSize. Most other values
// are only defaults, which a value stored by the user overrides. Changes to the file are saved
// through SaveProfileSafely. BuildRoomPromptSettings only reads the profile.
void DefaultScreenSize(int primaryCX, int primaryCY, bool pre19Defaults, int &cx, int &cy)
{
	cx = primaryCX;
	cy = primaryCY;
	// The cast makes the product 64 bits wide, so large screens cannot overflow int. The limit is
	// 960 x 720 itself: a 1280 x 720 screen exceeds it and is replaced, a smaller one keeps its
	// size.
	if (!pre19Defaults && (long long)primaryCX * primaryCY > 691200) {
		cx = 960;
		cy = 720;
	}
}

void ScaledOutputSize(int baseCX, int baseCY, int &outCX, int &outCY)
{
	// Must stay in rising order, since the first factor that brings the size under the limit is
	// used.
	static const double factors[] = {1.0, 1.25, 4.0 / 3.0, 1.5,  5.0 / 3.0, 1.75,
					 2.0, 2.25, 2.5,       2.75, 3.0};
	outCX = baseCX;
	outCY = baseCY;
	// Each factor divides the base size, not the previous result, so rounding does not add up.
	// 1920 x 1080 passes 1536 x 864 and 1440 x 810 and stops at 1280 x 720, exactly 921600 pixels.
	// When even 3.0 is not enough the last result stands: 7680 x 4320 gives 2560 x 1440.
	for (double factor : factors) {
		if ((long long)outCX * outCY <= 921600)
			break;
		outCX = (int)(baseCX / factor);
		outCY = (int)(baseCY / factor);
	}
}

void SaveProfileSafely(config_t *profile)
{
	// A failed save is only logged; callers get no result and carry on.
	if (config_save_safe(profile, "tmp", nullptr) != CONFIG_OK)
		blog(LOG_WARNING, "Failed to save the profile settings");
}

void ConvertOldProfileKeys(config_t *profile)
{
	bool changed = false;
	// The old key is kept, so "Pre22.1Settings" marks the conversion as done. Without it a later
	// call would convert again and overwrite a newer "FFAudioMixes".
	if (config_has_user_value(profile, "AdvOut", "FFAudioTrack") &&
	    !config_has_user_value(profile, "AdvOut", "Pre22.1Settings")) {
		int64_t track = config_get_int(profile, "AdvOut", "FFAudioTrack");
		// Turns a track number counted from 1 into a bit mask: track 3 becomes 1 << 2 = 4. The
		// shift needs a track of at least 1.
		config_set_int(profile, "AdvOut", "FFAudioMixes", 1LL << (track - 1));
		config_set_bool(profile, "AdvOut", "Pre22.1Settings", true);
		changed = true;
	}
	// An existing "RecTracks" wins over the old key. Here no marker is needed, because the old key
	// is removed once converted.
	if (config_has_user_value(profile, "AdvOut", "RecTrackIndex") &&
	    !config_has_user_value(profile, "AdvOut", "RecTracks")) {
		int64_t track = config_get_int(profile, "AdvOut", "RecTrackIndex");
		config_set_int(profile, "AdvOut", "RecTracks", 1LL << (track - 1));
		config_remove_value(profile, "AdvOut", "RecTrackIndex");
		changed = true;
	}
	// One save covers both conversions, and a profile without old keys is not written.
	if (changed)
		SaveProfileSafely(profile);
}

/* Writes the pair into the file (and saves) when either key has no value of its own. */
static void WriteSizeWhenMissing(config_t *profile, const char *keyCX, const char *keyCY, int cx,
				 int cy)
{
	// The defaults are set even when the file holds its own sizes, so they stay available as the
	// fallback.
	config_set_default_uint(profile, "Video", keyCX, (uint64_t)cx);
	config_set_default_uint(profile, "Video", keyCY, (uint64_t)cy);
	// The two keys are treated as a pair: if one is missing both are written, replacing a lone
	// stored value, so a stored width never meets a height computed for another size.
	if (!config_has_user_value(profile, "Video", keyCX) ||
	    !config_has_user_value(profile, "Video", keyCY)) {
		config_set_uint(profile, "Video", keyCX, (uint64_t)cx);
		config_set_uint(profile, "Video", keyCY, (uint64_t)cy);
		SaveProfileSafely(profile);
	}
}

void SetProfileDefaults(config_t *profile, const ProfileDefaultInputs &in)
{
	// Runs first, so converted tracks are already user values when the defaults of "FFAudioMixes"
	// and "RecTracks" are set below.
	ConvertOldProfileKeys(profile);
	// Points into the caller's string, so it is valid only while in is unchanged.
	const char *videos = in.myVideos.c_str();

	config_set_default_string(profile, "Output", "Mode", "Simple");

	config_set_default_string(profile, "SimpleOutput", "FilePath", videos);
	config_set_default_string(profile, "SimpleOutput", "RecFormat", "mp4");
	config_set_default_uint(profile, "SimpleOutput", "VBitrate", 2000);
	config_set_default_uint(profile, "SimpleOutput", "ABitrate", 192);
	config_set_default_bool(profile, "SimpleOutput", "UseAdvanced", false);
	config_set_default_bool(profile, "SimpleOutput", "EnforceBitrate", true);
	// The matching default of "RecEncoder" is not set here; ApplySimpleEncoderDefaults covers both
	// keys.
	config_set_default_string(profile, "SimpleOutput", "StreamEncoder", "x264");
	config_set_default_string(profile, "SimpleOutput", "Preset", "veryfast");
	config_set_default_string(profile, "SimpleOutput", "NVENCPreset", "hq");
	config_set_default_string(profile, "SimpleOutput", "RecQuality", "Stream");
	config_set_default_bool(profile, "SimpleOutput", "RecRB", false);
	config_set_default_int(profile, "SimpleOutput", "RecRBTime", 20);
	config_set_default_int(profile, "SimpleOutput", "RecRBSize", 512);
	config_set_default_string(profile, "SimpleOutput", "RecRBPrefix", "Replay");

	config_set_default_bool(profile, "AdvOut", "ApplyServiceSettings", true);
	config_set_default_bool(profile, "AdvOut", "UseRescale", false);
	config_set_default_uint(profile, "AdvOut", "TrackIndex", 1);
	config_set_default_string(profile, "AdvOut", "Encoder", "zub_x264");
	config_set_default_string(profile, "AdvOut", "RecType", "Standard");
	config_set_default_string(profile, "AdvOut", "RecFilePath", videos);
	config_set_default_string(profile, "AdvOut", "RecFormat", "mp4");
	config_set_default_bool(profile, "AdvOut", "RecUseRescale", false);
	// A bit mask, unlike "TrackIndex" above, which is a plain number: 1 selects the first track, 3
	// would select the first two.
	config_set_default_uint(profile, "AdvOut", "RecTracks", 1);
	config_set_default_string(profile, "AdvOut", "RecEncoder", "none");
	config_set_default_bool(profile, "AdvOut", "FFOutputToFile", true);
	config_set_default_string(profile, "AdvOut", "FFFilePath", videos);
	config_set_default_string(profile, "AdvOut", "FFExtension", "mp4");
	config_set_default_uint(profile, "AdvOut", "FFVBitrate", 1500);
	config_set_default_uint(profile, "AdvOut", "FFVGOPSize", 25);
	config_set_default_bool(profile, "AdvOut", "FFUseRescale", false);
	config_set_default_bool(profile, "AdvOut", "FFIgnoreCompat", false);
	config_set_default_uint(profile, "AdvOut", "FFABitrate", 64);
	config_set_default_uint(profile, "AdvOut", "FFAudioMixes", 1);
	static const char *const trackKeys[] = {"Track1Bitrate", "Track2Bitrate", "Track3Bitrate",
						"Track4Bitrate", "Track5Bitrate", "Track6Bitrate"};
	for (const char *key : trackKeys)
		config_set_default_uint(profile, "AdvOut", key, 64);
	config_set_default_bool(profile, "AdvOut", "RecRB", false);
	config_set_default_uint(profile, "AdvOut", "RecRBTime", 20);
	config_set_default_int(profile, "AdvOut", "RecRBSize", 512);

	// Written to the file rather than left as a default, so a later change of screen does not
	// alter the canvas of an existing profile.
	WriteSizeWhenMissing(profile, "BaseCX", "BaseCY", in.screenCX, in.screenCY);

	config_set_default_string(profile, "Output", "FilenameFormatting",
				  "%CCYY-%MM-%DD %hh-%mm-%ss");
	config_set_default_bool(profile, "Output", "DelayEnable", false);
	config_set_default_uint(profile, "Output", "DelaySec", 0);
	config_set_default_bool(profile, "Output", "DelayPreserve", true);
	config_set_default_bool(profile, "Output", "Reconnect", false);
	config_set_default_uint(profile, "Output", "RetryDelay", 10);
	config_set_default_uint(profile, "Output", "MaxRetries", 20);
	config_set_default_string(profile, "Output", "BindIP", "default");
	config_set_default_bool(profile, "Output", "NewSocketLoopEnable", false);
	config_set_default_bool(profile, "Output", "LowLatencyEnable", false);

	int outCX, outCY;
	// Derived from the screen size passed in, not from the stored "BaseCX" and "BaseCY", which the
	// user may have changed.
	ScaledOutputSize(in.screenCX, in.screenCY, outCX, outCY);
	WriteSizeWhenMissing(profile, "OutputCX", "OutputCY", outCX, outCY);

	// Type 1 makes ReadConfiguredFps use "FPSInt", so an untouched profile gives 25 / 1. The other
	// rate keys matter only once the type changes.
	config_set_default_uint(profile, "Video", "FPSType", 1);
	config_set_default_string(profile, "Video", "FPSCommon", "25");
	config_set_default_uint(profile, "Video", "FPSInt", 25);
	config_set_default_uint(profile, "Video", "FPSNum", 25);
	config_set_default_uint(profile, "Video", "FPSDen", 1);
	config_set_default_string(profile, "Video", "ScaleType", "bicubic");
	config_set_default_string(profile, "Video", "ColorFormat", "NV12");
	config_set_default_string(profile, "Video", "ColorSpace", "601");
	config_set_default_string(profile, "Video", "ColorRange", "Partial");
	// The same level that DefaultClarityLevel gives for kHigh.
	config_set_default_uint(profile, "Video", "ClarityLevel", 2);

	config_set_default_string(profile, "Audio", "MonitoringDeviceId", "default");
	config_set_default_string(profile, "Audio", "MonitoringDeviceName",
				  in.monitoringDeviceName.c_str());
	config_set_default_uint(profile, "Audio", "SampleRate", 44100);
	config_set_default_string(profile, "Audio", "ChannelSetup", "Stereo");
	config_set_default_double(profile, "Audio", "MeterDecayRate", 23.53);
	config_set_default_uint(profile, "Audio", "PeakMeterType", 0);

	EnsurePanelCookieId(profile);
}

zub_data_t *BuildRoomPromptSettings(config_t *profile)
{
	zub_data_t *settings = zub_data_create();
	zub_data_t *audience = zub_data_create();
	zub_data_t *gift = zub_data_create();
	zub_data_t *guide = zub_data_create();

	// The profile keys and the names in the settings object are the same, so one string serves
	// both.
	for (const char *key : {"welcomeClicked", "levelClicked", "followClicked"})
		zub_data_set_bool(audience, key, config_get_bool(profile, "audience", key));
	// The gift and guide options are also stored in the profile's "audience" section and are split
	// into their own objects only here.
	zub_data_set_bool(gift, "giftClicked", config_get_bool(profile, "audience", "giftClicked"));
	zub_data_set_int(gift, "giftValue", config_get_int(profile, "audience", "giftValue"));
	zub_data_set_bool(guide, "guideClicked",
			  config_get_bool(profile, "audience", "guideClicked"));
	for (const char *key : {"GuideText1", "GuideText2"}) {
		const char *text = config_get_string(profile, "audience", key);
		// A missing text leaves its key out of the object instead of passing null on.
		if (text)
			zub_data_set_string(guide, key, text);
	}

	// The parts are attached before the local references are released below. Only settings is
	// kept, and the caller has to release it.
	zub_data_set_obj(settings, "audience", audience);
	zub_data_set_obj(settings, "gift", gift);
	zub_data_set_obj(settings, "guide", guide);
	zub_data_release(audience);
	zub_data_release(gift);
	zub_data_release(guide);
	return settings;
}
