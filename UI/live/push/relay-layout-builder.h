/* RelayLayoutBuilder: the relay layout text of link mode 6, the JSON that tells viewers'
 * players how the relay's canvas holds the host and the six co-host seats.  The layout
 * manager hands it to the engine as the live transcoding's extra information whenever the
 * seats change.  One process-wide builder; the seat parts come from CVideoManageFriends.
 *
 * Every Build writes a text of its own, so builds on several threads never share one. */
#pragma once

#include <cstdint>
#include <string>

class RelayLayoutBuilder
{
      public:
	/* The process-wide builder, made on the first call and kept until exit. */
	static RelayLayoutBuilder &Instance();

	/* The media id of the text: the decimal value of text as atol reads it. */
	void SetMid(const char *text);
	uint32_t mid() const { return mid_; }
	/* The clock of "ts" and "inv" (null: GetLocalTimeMs), for tests. */
	void SetClock(int64_t (*clock)());

	/* Writes the relay layout text into text (its length is text.size()); 0. */
	int Build(std::string &text);
	/* The clock's reading in ms. */
	int64_t Now() const;

      private:
	RelayLayoutBuilder() = default;
	uint32_t mid_ = 0;
	int64_t (*clock_)() = nullptr;
};
