/* Stand-in audio effects runtime: the eleven calls with statuses scripted through the
 * environment, and a "denoiser" that only scales by the intensity (see README.md). */
#include "nvafx-api.h"
#include "util/base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// The filter looks the functions up by name, so they need unmangled C names and must stay visible
// even in a build that hides symbols by default.
#define NVAFX_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// What an NvAFX_Handle points to. NvAFX_CreateEffect() allocates it and NvAFX_DestroyEffect()
// frees it; the setters fill it in before NvAFX_Load().
struct effect {
	// Zero is refused by NvAFX_Load(), so the caller has to set a rate.
	unsigned sample_rate = 0;
	float intensity = 1.0f;
	std::string model_path;
	bool loaded = false;
};

std::once_flag announced;

/* "NVAFX_STANDIN_FAIL" lists "Function=status" pairs separated by ","; a listed
 * function returns its status instead of doing its work. */
NvAFX_Status scripted(const char *function)
{
	// Read at every call, so a test can change the script while the runtime is loaded.
	const char *script = getenv("NVAFX_STANDIN_FAIL");
	if (!script)
		return NVAFX_STATUS_SUCCESS;
	const size_t len = strlen(function);
	// A match counts only at the start of an entry and directly before "=". In
	// "NvAFX_Load=11,NvAFX_Run=1" a search for NvAFX_Run matches at offset 14, after the comma,
	// and yields 1; for NvAFX_Load, atoi stops at the comma and yields 11.
	for (const char *p = script; (p = strstr(p, function)) != nullptr; p += len) {
		const bool starts = p == script || p[-1] == ',';
		if (starts && p[len] == '=')
			return atoi(p + len + 1);
	}
	return NVAFX_STATUS_SUCCESS;
}

// The fallback applies only when the variable is unset; text that is not a number gives 0.
unsigned env_u32(const char *name, unsigned fallback)
{
	const char *v = getenv(name);
	return v ? (unsigned)strtoul(v, nullptr, 10) : fallback;
}

} // namespace

NVAFX_EXPORT NvAFX_Status NvAFX_GetEffectList(int *num_effects, NvAFX_EffectSelector *effects[])
{
	// Static, because the caller receives a pointer to the list and reads it after the return.
	static NvAFX_EffectSelector list[] = {NVAFX_EFFECT_DENOISER};
	if (NvAFX_Status s = scripted("NvAFX_GetEffectList"))
		return s;
	*num_effects = 1;
	*effects = list;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_CreateEffect(NvAFX_EffectSelector code, NvAFX_Handle *out)
{
	std::call_once(announced, [] {
		blog(LOG_INFO, "nvafx stand-in: scripted audio effects runtime, no GPU denoiser");
	});
	if (NvAFX_Status s = scripted("NvAFX_CreateEffect"))
		return s;
	if (!code || strcmp(code, NVAFX_EFFECT_DENOISER) != 0 || !out)
		return NVAFX_STATUS_INVALID_PARAM;
	*out = new effect;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_DestroyEffect(NvAFX_Handle h)
{
	/* A scripted failure is reported after freeing, so that failing tests leak nothing. */
	const NvAFX_Status s = scripted("NvAFX_DestroyEffect");
	// A null handle is reported ahead of any scripted status.
	if (!h)
		return NVAFX_STATUS_INVALID_HANDLE;
	delete static_cast<effect *>(h);
	return s;
}

NVAFX_EXPORT NvAFX_Status NvAFX_SetU32(NvAFX_Handle h, NvAFX_ParameterSelector name,
				       unsigned int val)
{
	if (NvAFX_Status s = scripted("NvAFX_SetU32"))
		return s;
	if (!h || strcmp(name, NVAFX_PARAM_SAMPLE_RATE) != 0)
		return NVAFX_STATUS_INVALID_PARAM;
	// Any rate is accepted here; NvAFX_Load() is what rejects an unsuitable one.
	static_cast<effect *>(h)->sample_rate = val;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_SetString(NvAFX_Handle h, NvAFX_ParameterSelector name,
					  const char *val)
{
	if (NvAFX_Status s = scripted("NvAFX_SetString"))
		return s;
	if (!h || !val || strcmp(name, NVAFX_PARAM_MODEL_PATH) != 0)
		return NVAFX_STATUS_INVALID_PARAM;
	// The text is copied into the effect, so the caller's string need not outlive the call.
	static_cast<effect *>(h)->model_path = val;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_SetFloat(NvAFX_Handle h, NvAFX_ParameterSelector name, float val)
{
	if (NvAFX_Status s = scripted("NvAFX_SetFloat"))
		return s;
	if (!h || strcmp(name, NVAFX_PARAM_INTENSITY_RATIO) != 0)
		return NVAFX_STATUS_INVALID_PARAM;
	// Stored without clamping and read afresh by each NvAFX_Run(), so a change takes effect
	// without another load.
	static_cast<effect *>(h)->intensity = val;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_GetU32(NvAFX_Handle h, NvAFX_ParameterSelector name,
				       unsigned int *val)
{
	if (NvAFX_Status s = scripted("NvAFX_GetU32"))
		return s;
	if (!h || !val)
		return NVAFX_STATUS_INVALID_PARAM;
	// Channel count and frame size come from the environment and not from the effect, which lets a
	// test present the filter with unexpected values.
	if (strcmp(name, NVAFX_PARAM_NUM_CHANNELS) == 0)
		*val = env_u32("NVAFX_STANDIN_CHANNELS", 1);
	else if (strcmp(name, NVAFX_PARAM_NUM_SAMPLES_PER_FRAME) == 0)
		*val = env_u32("NVAFX_STANDIN_FRAME", 480);
	else if (strcmp(name, NVAFX_PARAM_SAMPLE_RATE) == 0)
		*val = static_cast<effect *>(h)->sample_rate;
	else
		return NVAFX_STATUS_INVALID_PARAM;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_GetString(NvAFX_Handle h, NvAFX_ParameterSelector name, char *val,
					  int max_length)
{
	if (NvAFX_Status s = scripted("NvAFX_GetString"))
		return s;
	if (!h || !val || max_length <= 0 || strcmp(name, NVAFX_PARAM_MODEL_PATH) != 0)
		return NVAFX_STATUS_INVALID_PARAM;
	const std::string &path = static_cast<effect *>(h)->model_path;
	// One byte is kept for the terminator, and max_length was checked to be positive, so the
	// subtraction can't wrap. With max_length 8 a path of 20 characters is cut to 7, and the call
	// still reports success.
	const size_t n = std::min(path.size(), (size_t)max_length - 1);
	memcpy(val, path.data(), n);
	val[n] = 0;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_GetFloat(NvAFX_Handle h, NvAFX_ParameterSelector name, float *val)
{
	if (NvAFX_Status s = scripted("NvAFX_GetFloat"))
		return s;
	if (!h || !val || strcmp(name, NVAFX_PARAM_INTENSITY_RATIO) != 0)
		return NVAFX_STATUS_INVALID_PARAM;
	*val = static_cast<effect *>(h)->intensity;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_Load(NvAFX_Handle h)
{
	if (NvAFX_Status s = scripted("NvAFX_Load"))
		return s;
	auto *e = static_cast<effect *>(h);
	// The path only has to be non-empty; no model file is opened.
	if (!e || e->sample_rate != 48000 || e->model_path.empty())
		return NVAFX_STATUS_INVALID_PARAM;
	// Nothing clears this flag again, so later parameter changes leave the effect loaded.
	e->loaded = true;
	return NVAFX_STATUS_SUCCESS;
}

NVAFX_EXPORT NvAFX_Status NvAFX_Run(NvAFX_Handle h, const float **input, float **output,
				    unsigned num_samples, unsigned num_channels)
{
	if (NvAFX_Status s = scripted("NvAFX_Run"))
		return s;
	auto *e = static_cast<effect *>(h);
	// Only mono is processed, whatever channel count NvAFX_GetU32() was scripted to report.
	if (!e || !e->loaded || num_channels != 1)
		return NVAFX_STATUS_INVALID_PARAM;
	/* Not a denoiser: scaling by the intensity makes the runtime's work observable. */
	const float g = 1.0f - 0.5f * e->intensity;
	// Intensity 1 halves the signal and 0 leaves it unchanged; at 0.5 the gain is 0.75, so a
	// sample of 0.4 becomes 0.3. Each output depends only on the input at the same index, so both
	// may be the same buffer.
	for (unsigned i = 0; i < num_samples; i++)
		output[0][i] = input[0][i] * g;
	return NVAFX_STATUS_SUCCESS;
}
