/* The values every pusher and channel window of the live push shares: the push kinds, the
 * start-live choices `LiveSettings`, one encode setting `EncodeParam`, the parameters of
 * one push `PusherParams` and the relay layout of an RTC channel (`TranscodeLayout` with
 * its `TranscodeRegion`s).  Plain values without behaviour; copied whole. */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/* The main window's push kinds; the push controller's state also takes kNoPushActive. */
enum PUSH_TYPE : int32_t {
	PUSH_RTMP = 0,  /* the studio's own RTMP push */
	PUSH_AGORA = 1, /* co-host link over the RTC channel */
	PUSH_PK = 2,    /* PK battle over the RTC channel */
};
constexpr int32_t kNoPushActive = 3;

/* The start-live choices the start-live dialog saves in "General" and reads back for the
 * main window. */
struct LiveSettings {
	std::string RoomTitle;
	std::string TagType; /* the channel name */
	/* 1 video normal, 21 video normal with co-hosting, 6 video multi-person, 20 radio
	 * normal, 11 radio multi-person, -1 no mode chosen. */
	int32_t LinkMode = -1;
	bool EnableLink = false;
	bool EnableNotifyFans = false;
	/* Group live: the service is told link mode 33 whatever LinkMode says. */
	bool GroupNode = false;
};

/* One encode setting. */
struct EncodeParam {
	int32_t FPS = 24;
	int32_t EncodeWidth = 1280; /* pixels */
	int32_t EncodeHeight = 720;
	int32_t VideoBitRate = 1600; /* kbit/s */
	int32_t sampleRate = 44100;  /* Hz */
	int32_t audioChannel = 2;    /* channel count or speaker layout of the studio's audio */
	int32_t AuidoBitRate = 64;   /* kbit/s */
	int32_t ClarityLevel = 2;    /* "Video" "ClarityLevel" */
};

/* The parameters of one push, copied into every pusher and channel window that uses it. */
struct PusherParams {
	std::string accountId;
	std::string encrypId; /* decimal; the RTMP pusher's publisher log takes its value */
	std::string roomid;
	int32_t provider = 0;
	/* The business type code of the push (111 RTMP, 117 agreed link, 130 PK, or the main
	 * window's code of the link mode). */
	int32_t businessType = 0;
	/* Set to 1 and 1 by the main window and carried along; nothing here reads them. */
	int32_t reserved1 = 0;
	int32_t reserved2 = 0;
	std::string appId;       /* the RTC application id */
	std::string channelName; /* the RTC channel */
	std::string dynamicKey;  /* the RTC channel key */
	bool videoEnabled = false;
	std::string recordingDeviceId; /* the microphone source's device, or "disabled" */
	std::string playbackDeviceId;  /* the desktop-audio source's device, or "disabled" */
	int32_t outputWidth = 1280;    /* "Video" "OutputCX" */
	int32_t outputHeight = 720;    /* "Video" "OutputCY" */
	std::string pushServer;        /* the RTMP server URL */
	std::string pushKey;           /* the RTMP stream key */
	EncodeParam encodeParam;       /* what is encoded and sent */
	EncodeParam transcodeParam;    /* the relayed (mixed) picture of an RTC channel */
	int32_t clientRole = 0;
	std::string mediaShowid; /* a PK push's "mediaShowid"; empty otherwise */
};

/* One member's rectangle in a relay layout, in fractions of the canvas (0 to 1, origin
 * top left). */
struct TranscodeRegion {
	/* The member's 32-bit channel user id as a signed decimal number. */
	std::string uid;
	float x = 0.0f;
	float y = 0.0f;
	float width = 0.0f;
	float height = 0.0f;
	/* Always 0, 1.0, 0, 0 and false; nothing reads them. */
	int32_t zOrder = 0;
	double alpha = 1.0;
	int32_t renderMode = 0;
	int32_t audioChannel = 0;
	bool mirror = false;
};

/* The relay layout of one RTC channel. */
struct TranscodeLayout {
	int32_t width = 0; /* the relayed picture, pixels */
	int32_t height = 0;
	int32_t videoBitrate = 0; /* kbit/s */
	int32_t audioSampleRate = 0;
	int32_t audioChannels = 0;
	int32_t audioBitrate = 0; /* kbit/s */
	/* The users of the relay's transcoding, in order. */
	std::vector<TranscodeRegion> relayRegions;
	/* The regions the layout JSON describes. */
	std::vector<TranscodeRegion> layoutRegions;
	std::string extraInfo; /* the layout JSON that travels with the relay */
};
