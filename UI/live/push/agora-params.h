/* The RTC engine's private parameters: the parameter interface taken for one operation
 * and released after it, and the two formatting setters (a named object, or a whole
 * parameters text) used by the engine layer, the RTC pusher and the master channel. */
#pragma once

#include "rtc-sdk.h"

/* The engine's parameter interface (queryInterface 3) for the lifetime of this holder;
 * get() is null without an engine or without the interface. */
class AgoraParameters
{
      public:
	explicit AgoraParameters(agora::rtc::IRtcEngine *engine);
	~AgoraParameters();
	AgoraParameters(const AgoraParameters &) = delete;
	AgoraParameters &operator=(const AgoraParameters &) = delete;
	agora::rtc::IRtcEngineParameter *get() const { return parameters_; }

      private:
	agora::rtc::IRtcEngineParameter *parameters_ = nullptr;
};

/* The engine's media engine (queryInterface 4), released by the caller; null without an
 * engine or without the interface. */
agora::media::IMediaEngine *AgoraMediaEngine(agora::rtc::IRtcEngine *engine);

/* Formats the pattern (at most 511 characters) and sets it as the value of the parameter
 * object key; -7 without a parameter interface, else the engine's result. */
int AgoraSetObject(agora::rtc::IRtcEngine *engine, const char *key, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/* Formats the pattern (at most 511 characters) and sets it as a whole parameters text;
 * -7 without a parameter interface, else the engine's result. */
int AgoraSetParameters(agora::rtc::IRtcEngine *engine, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
