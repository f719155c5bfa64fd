/* Display modes of a device. */
#include "decklink-mode.h"
#include "decklink-strings.h"

// A null mode leaves the name empty, and the getters then fall back to zero or the unknown code.
DeckLinkDeviceMode::DeckLinkDeviceMode(IDeckLinkDisplayMode *mode_, long long id_)
    : id(id_), mode(mode_)
{
	if (!mode)
		return;
	mode->AddRef();
	wchar_t *wide = nullptr;
	// The driver allocates the name, so it must go back through decklink_free_string once
	// converted.
	if (SUCCEEDED(mode->GetName(&wide))) {
		name = wide_to_utf8(wide);
		decklink_free_string(wide);
	}
}

DeckLinkDeviceMode::DeckLinkDeviceMode(const std::string &name_, long long id_)
    : id(id_), name(name_)
{
}

DeckLinkDeviceMode::~DeckLinkDeviceMode()
{
	if (mode)
		mode->Release();
}

dl_code_t DeckLinkDeviceMode::GetDisplayMode() const
{
	return mode ? mode->GetDisplayMode() : kModeUnknown;
}

uint32_t DeckLinkDeviceMode::GetDisplayModeFlags() const
{
	return mode ? mode->GetFlags() : 0;
}

// Cross-multiplies in integers so that close rates stay apart. For 30000/1001 and a mode of
// duration 1001, scale 30000, both sides are 30030000; asking for 30/1 gives 30000 against 30030
// and fails.
bool DeckLinkDeviceMode::HasFrameRate(uint32_t num, uint32_t den) const
{
	dl_time_t duration = 0;
	dl_scale_t scale = 0;
	if (!mode || FAILED(mode->GetFrameRate(&duration, &scale)))
		return false;
	return (int64_t)den * scale == (int64_t)num * duration;
}

void DeckLinkDeviceMode::ReplaceDisplayMode(IDeckLinkDisplayMode *mode_)
{
	if (mode_ == mode)
		return;
	// The new mode is referenced before the old one is released, and either may be null.
	if (mode_)
		mode_->AddRef();
	if (mode)
		mode->Release();
	mode = mode_;
}

int DeckLinkDeviceMode::GetWidth() const
{
	return mode ? (int)mode->GetWidth() : 0;
}

int DeckLinkDeviceMode::GetHeight() const
{
	return mode ? (int)mode->GetHeight() : 0;
}
