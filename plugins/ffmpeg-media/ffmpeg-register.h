/* Registration of every type of the FFmpeg media module, with the load-time decisions
 * about which encoders can be offered. */
#pragma once

/* What the machine and the FFmpeg build offer. */
struct ffmpeg_media_probe {
	/* True when FFmpeg has an encoder of that name. */
	bool (*has_encoder)(const char *name);
	/* True when an NVIDIA adapter with an encode unit and the runtime are there. */
	bool (*nvenc_supported)(void);
};

/* The probe over the real FFmpeg build, sysfs and the NVENC runtime. */
const struct ffmpeg_media_probe *ffmpeg_media_system_probe(void);

/* Registers, in order: the media source; the FFmpeg output, the muxer, MPEG-TS muxer, HLS
 * muxer and replay-buffer outputs; the AAC encoder, SVT-AV1 and AOM AV1 (each only when
 * FFmpeg has it) and Opus; then NVENC (inside the profiler section "nvenc_check") when
 * FFmpeg has an NVENC encoder and the probe finds the adapter and runtime.  Muxer outputs
 * whose records are not linked into this build are left out.  Start-up thread. */
void ffmpeg_media_register_types(const struct ffmpeg_media_probe *probe);
