/* The audio effects runtime interface as the noise suppression filter calls it: status
 * codes, effect and parameter selectors (texts) and the eleven function types.  The
 * filter binds the functions by name from the runtime library at run time; the stand-in
 * in this folder implements them (see README.md). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef int NvAFX_Status;
#define NVAFX_STATUS_SUCCESS 0
#define NVAFX_STATUS_FAILED 1
#define NVAFX_STATUS_INVALID_HANDLE 2
#define NVAFX_STATUS_INVALID_PARAM 3
#define NVAFX_STATUS_GPU_UNSUPPORTED 11

typedef void *NvAFX_Handle;
typedef const char *NvAFX_EffectSelector;
typedef const char *NvAFX_ParameterSelector;

#define NVAFX_EFFECT_DENOISER "denoiser"
#define NVAFX_PARAM_SAMPLE_RATE "sample_rate"
#define NVAFX_PARAM_INTENSITY_RATIO "intensity_ratio"
#define NVAFX_PARAM_MODEL_PATH "denoiser_model_path"
#define NVAFX_PARAM_NUM_CHANNELS "num_channels"
#define NVAFX_PARAM_NUM_SAMPLES_PER_FRAME "num_samples_per_frame"

typedef NvAFX_Status (*NvAFX_GetEffectList_t)(int *num_effects, NvAFX_EffectSelector *effects[]);
typedef NvAFX_Status (*NvAFX_CreateEffect_t)(NvAFX_EffectSelector code, NvAFX_Handle *effect);
typedef NvAFX_Status (*NvAFX_DestroyEffect_t)(NvAFX_Handle effect);
typedef NvAFX_Status (*NvAFX_SetU32_t)(NvAFX_Handle effect, NvAFX_ParameterSelector name,
				       unsigned int val);
typedef NvAFX_Status (*NvAFX_SetString_t)(NvAFX_Handle effect, NvAFX_ParameterSelector name,
					  const char *val);
typedef NvAFX_Status (*NvAFX_SetFloat_t)(NvAFX_Handle effect, NvAFX_ParameterSelector name,
					 float val);
typedef NvAFX_Status (*NvAFX_GetU32_t)(NvAFX_Handle effect, NvAFX_ParameterSelector name,
				       unsigned int *val);
typedef NvAFX_Status (*NvAFX_GetString_t)(NvAFX_Handle effect, NvAFX_ParameterSelector name,
					  char *val, int max_length);
typedef NvAFX_Status (*NvAFX_GetFloat_t)(NvAFX_Handle effect, NvAFX_ParameterSelector name,
					 float *val);
typedef NvAFX_Status (*NvAFX_Load_t)(NvAFX_Handle effect);
typedef NvAFX_Status (*NvAFX_Run_t)(NvAFX_Handle effect, const float **input, float **output,
				    unsigned num_samples, unsigned num_channels);

#ifdef __cplusplus
}
#endif
