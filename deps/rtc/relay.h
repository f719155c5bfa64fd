/* The stand-in's relay of one publish URL: composes the live transcoding's canvas from the
 * engine's local picture and colours for remote users, encodes it with x264 (CBR, the
 * transcoding's GOP) and silent AAC, and publishes FLV tags over RTMP.  Each keyframe
 * carries the transcoding's extra info as an SEI user-data unit. */
#pragma once

#include "engine-internal.h"

namespace rtc_standin
{

class Relay
{
      public:
	/* Starts the relay's thread; onStreamPublished (url, 0 or RTC_PUBLISH_*) follows on
	 * the engine's event thread. */
	Relay(Engine *engine, std::string url, const Transcoding &transcoding);
	/* Stops publishing and joins the thread. */
	~Relay();
	/* The next frame is composed with this transcoding (the encoder's size and rates stay
	 * those of the start). */
	void set_transcoding(const Transcoding &transcoding);
	rtc_test::RelayRecord record();

      private:
	void run();
	struct State;
	Engine *engine_;
	std::string url_;
	std::mutex mutex_;
	Transcoding transcoding_;
	rtc_test::RelayRecord record_;
	std::atomic<bool> stop_{false};
	std::thread thread_;
};

/* The canvas: background colour, then each user's region in z-order (the local uid gets
 * the picture scaled to its region, others a colour made from their uid). */
void ComposeCanvas(const Transcoding &transcoding, agora::rtc::uid_t local_uid,
		   const Picture &local, Picture &canvas);

/* The SEI NAL unit (Annex B, with start code) of user data unregistered carrying text. */
std::vector<uint8_t> ExtraInfoSei(const std::string &text);

} // namespace rtc_standin
