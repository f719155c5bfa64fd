/* One display mode of a device, or the synthetic "Auto" mode that stands for format
 * detection; owned by its device. */
#pragma once

#include "decklink-api.h"

#include <string>

class DeckLinkDeviceMode
{
      public:
	/* Takes a reference on mode (null for "Auto"). */
	DeckLinkDeviceMode(IDeckLinkDisplayMode *mode, long long id);
	/* "Auto": no display mode. */
	DeckLinkDeviceMode(const std::string &name, long long id);
	virtual ~DeckLinkDeviceMode();
	DeckLinkDeviceMode(const DeckLinkDeviceMode &) = delete;
	DeckLinkDeviceMode &operator=(const DeckLinkDeviceMode &) = delete;

	/* The display mode's code; 'iunk' without one. */
	dl_code_t GetDisplayMode() const;
	/* The display mode's flags; 0 without one. */
	uint32_t GetDisplayModeFlags() const;
	long long GetId() const { return id; }
	const std::string &GetName() const { return name; }
	/* True when the mode lasts exactly den/num seconds a frame; false without a display
	 * mode or when its rate cannot be read. */
	bool HasFrameRate(uint32_t num, uint32_t den) const;
	/* Takes a reference on mode and drops the old one (nothing when it is the same). */
	void ReplaceDisplayMode(IDeckLinkDisplayMode *mode);
	int GetWidth() const;
	int GetHeight() const;

      protected:
	long long id;
	IDeckLinkDisplayMode *mode = nullptr;
	std::string name;
};
