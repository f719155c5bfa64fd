/* The simple-output encoders' defaults and fall-back. */
#include "encoder-fallback.h"
#include "profile-defaults.h"

#include <cstring>

void ApplySimpleEncoderDefaults(config_t *profile)
{
	// These set only the default layer, so a value already stored in the profile still wins.
	config_set_default_string(profile, "SimpleOutput", "StreamEncoder", "x264");
	config_set_default_string(profile, "SimpleOutput", "RecEncoder", "x264");
}

// Replaces each stored encoder whose type hasType denies with x264, and returns whether anything
// was replaced. Names other than qsv, nvenc and amd are kept.
bool FallBackSimpleEncoders(config_t *profile, const std::function<bool(const char *)> &hasType)
{
	const bool amd = hasType("amd_amf_h264");
	const bool qsv = hasType("zub_qsv11");
	const bool nvenc = hasType("ffmpeg_nvenc");
	auto unavailable = [&](const char *encoder) {
		// strcmp must not receive null, so an unset key counts as available.
		if (!encoder)
			return false;
		return (strcmp(encoder, "qsv") == 0 && !qsv) ||
		       (strcmp(encoder, "nvenc") == 0 && !nvenc) ||
		       (strcmp(encoder, "amd") == 0 && !amd);
	};
	bool changed = false;
	for (const char *key : {"StreamEncoder", "RecEncoder"}) {
		if (unavailable(config_get_string(profile, "SimpleOutput", key))) {
			config_set_string(profile, "SimpleOutput", key, "x264");
			changed = true;
		}
	}
	// Both keys are settled before this, so the profile is saved at most once, and not at all when
	// nothing changed.
	if (changed)
		SaveProfileSafely(profile);
	return changed;
}
