/* Stand-in RNNoise interface: a level-based denoiser over 480-sample frames in the
 * 16-bit range (see deps/rnnoise/README.md).  A state is used by one thread at a time;
 * the recording test mode is process-wide and locked. */
#pragma once

#include <stddef.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RNNOISE_FRAME_SIZE 480

typedef struct DenoiseState DenoiseState;
typedef struct RNNModel RNNModel;

/* A new state for the built-in model (model must be null); null for any other model. */
DenoiseState *rnnoise_create(RNNModel *model);
/* Frees the state; null is accepted. */
void rnnoise_destroy(DenoiseState *st);
/* Denoises RNNOISE_FRAME_SIZE samples from in into out (may be the same buffer); returns
 * the voice probability, 0 or 1. */
float rnnoise_process_frame(DenoiseState *st, float *out, const float *in);
/* Number of samples per frame. */
int rnnoise_get_frame_size(void);

/* Test mode: record copies of every input frame (on) or stop and forget them (off). */
void rnnoise_standin_record(bool on);
/* Frames recorded so far, and frame i of them (valid until recording stops). */
size_t rnnoise_standin_frames(void);
const float *rnnoise_standin_frame(size_t i);

#ifdef __cplusplus
}
#endif
