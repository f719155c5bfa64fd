/* Limits shared by the raw audio and video outputs and everything that hands them data. */
#pragma once

/* A frame or a block of audio carries at most this many planes. */
#define MAX_AV_PLANES 8

/* The raw audio output mixes this many mixes each period. */
#define MAX_AUDIO_MIXES 6

/* A block of audio has at most this many channels. */
#define MAX_AUDIO_CHANNELS 8

/* Sample frames in one audio period. */
#define AUDIO_OUTPUT_FRAMES 1024
