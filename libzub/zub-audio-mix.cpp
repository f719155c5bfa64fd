// The mix of the raw audio output.  Until sources are mixed every mix stays silent (the
// output zeroes it before the call); the audio tasks run after each period.
#include "zub-internal.h"
#include "util/base.h"

bool zub_audio_mix(void *param, uint64_t start_ts, uint64_t end_ts, uint64_t *out_ts,
		   uint32_t active_mixes, struct audio_mix_data *mixes)
{
	UNUSED_PARAMETER(param);
	UNUSED_PARAMETER(start_ts);
	UNUSED_PARAMETER(end_ts);
	UNUSED_PARAMETER(out_ts);
	UNUSED_PARAMETER(active_mixes);
	UNUSED_PARAMETER(mixes);

	if (zub)
		zub_audio_run_tasks(&zub->audio);
	return true;
}
