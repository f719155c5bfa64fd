/* The capture-card H.264 encoder types "dshow_c985_h264" and "dshow_c353_h264": raw I420
 * frames from the core go to the card as YV12 through the capture library's VideoEncoder,
 * and the card's packets come back with the codec header (SPS and PPS) split off the
 * first one.
 *
 * Threads: the core calls encode, get_extra_data and get_video_info on its encoder thread
 * and update on the thread that changes settings; one encoder uses an instance at a time.
 * Registration runs on the start-up thread. */
#pragma once

#include "dshowcapture.hpp"

#include "zub-encoder.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct CaptureCardEncoder {
	zub_encoder_t *context = nullptr; /* not owned */
	DShow::VideoEncoder encoder;
	DShow::VideoEncoderConfig config;
	const wchar_t *cardWord; /* "C985" or "C353" */
	enum video_format format = VIDEO_FORMAT_NONE;
	long long frameInterval = 0; /* 100 ns */
	bool firstPacket = true;
	std::vector<uint8_t> firstPacketBytes;
	std::vector<uint8_t> header;
	/* Set once header is complete, after the first packet: the output may ask for the
	 * header from its own thread while the encode thread is still writing it. */
	std::atomic<bool> headerReady{false};

	CaptureCardEncoder(zub_encoder_t *context, const wchar_t *cardWord);

	/* Configures the card from settings and the core's video: false when the card's
	 * graph could not be built (the instance stays usable for a later update). */
	bool ApplySettings(zub_data_t *settings);
	/* Hands frame to the card; *received tells whether packet was filled.  False when
	 * the card is not running. */
	bool EncodeFrame(struct encoder_frame *frame, struct encoder_packet *packet,
			 bool *received);
	/* Appends the SPS and PPS units of data (start codes kept) to header and every other
	 * unit to firstPacketBytes, then marks the header ready. */
	void SplitHeader(const uint8_t *data, size_t size);
};

/* The card's picture for an output of width x height: 1280 x 720 when its aspect is at
 * least as close to 16:9 as to 4:3, else 1024 x 768. */
void CardFrameSize(uint32_t width, uint32_t height, int &cardWidth, int &cardHeight);

/* Registers an encoder type per supported card found: "dshow_c985_h264" for the first
 * C985, "dshow_c353_h264" for each C353 (a second one meets the core's duplicate-id
 * warning).  Nothing, and no log line, without such a card. */
void RegisterCaptureCardEncoders();

/* The encoder records (for tests). */
extern const struct zub_encoder_info dshow_c985_encoder_info;
extern const struct zub_encoder_info dshow_c353_encoder_info;
