/* Inside the simulated DeckLink driver: the slot that
 * keeps a plugged card's description, signal and recorded state across unplugging, the
 * card object with its input, output and keyer, and the helpers shared by the files. */
#pragma once

#include "decklink-sim.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace dlsim
{

/* A heap copy of text as a driver string. */
wchar_t *make_string(const std::string &text);
/* The result a test asked call to fail with, or S_OK. */
HRESULT injected(const char *call);
/* Logs once that the cards are simulated. */
void announce();

/* Bytes per row of a pixel format at a width; 0 for formats the driver does not know. */
long row_bytes_for(dl_code_t format, long width);
bool can_convert(dl_code_t from, dl_code_t to);
/* Converts one picture; false when the pair of formats is not supported. */
bool convert_picture(dl_code_t from, const uint8_t *src, long src_row, dl_code_t to, uint8_t *dst,
		     long dst_row, long width, long height);

class Card;

/* One card number: what the test described and what the card recorded.  Outlives the
 * card objects of each plug. */
struct Slot {
	int number = 0;
	std::mutex mutex;
	std::condition_variable cond;
	DeckLinkSimDevice desc;
	DeckLinkSimSignal signal;
	uint64_t signal_generation = 0;
	bool stepped = false;
	uint64_t tokens = 0; /* stepped frames still to deliver */
	DeckLinkSimInputState input;
	DeckLinkSimOutputState output;
	bool plugged = false;
	Card *card = nullptr; /* the registry's reference while plugged */
};

/* Picture bytes shared between a frame and the input's pool of reusable buffers. */
typedef std::shared_ptr<std::vector<uint8_t>> Picture;

IDeckLinkVideoConversion *make_conversion();
IDeckLinkDisplayMode *make_mode(const DeckLinkSimMode &mode);
IDeckLinkDisplayModeIterator *make_mode_iterator(const std::vector<DeckLinkSimMode> &modes);
IDeckLinkMutableVideoFrame *make_frame(long width, long height, long row_bytes, dl_code_t format,
				       uint32_t flags);
/* An input frame of the enabled picture with its stream time and ancillary packets. */
IDeckLinkVideoInputFrame *make_input_frame(long width, long height, long row_bytes,
					   dl_code_t format, Picture bytes, dl_time_t time,
					   dl_time_t duration, dl_scale_t scale,
					   const std::vector<DeckLinkSimAncillary> &ancillary);
IDeckLinkAudioInputPacket *make_audio_packet(std::vector<int16_t> &&samples, uint32_t channels,
					     int64_t time_ns);

class Card;

/* An interface of a card: counted with the card, asked for other interfaces through it. */
class CardPart
{
      public:
	explicit CardPart(Card *card) : card_(card) {}
	virtual ~CardPart() = default;

      protected:
	Card *card_;
};

template <class I, IID ID> class Part : public I, public CardPart
{
      public:
	using CardPart::CardPart;
	HRESULT QueryInterface(REFIID iid, void **out) override;
	ULONG AddRef() override;
	ULONG Release() override;
};

/* Each part's maker; the card deletes the parts when it goes. */
CardPart *make_input(Card *card, std::shared_ptr<Slot> slot);
CardPart *make_output(Card *card, std::shared_ptr<Slot> slot);
CardPart *make_keyer(Card *card, std::shared_ptr<Slot> slot);
CardPart *make_attributes(Card *card, std::shared_ptr<Slot> slot);
/* Stops the input's stream thread for good (the card was pulled). */
void pull_input(CardPart *input);

class Card : public ComObject<IDeckLink, IID_IDeckLink>
{
      public:
	explicit Card(std::shared_ptr<Slot> slot);
	~Card() override;
	HRESULT QueryInterface(REFIID iid, void **out) override;
	HRESULT GetModelName(wchar_t **name) override;
	HRESULT GetDisplayName(wchar_t **name) override;

	/* The card was unplugged: its input stops delivering. */
	void pull();
	const std::shared_ptr<Slot> slot;

      private:
	CardPart *input_ = nullptr;
	CardPart *output_ = nullptr;
	CardPart *keyer_ = nullptr;
	CardPart *attributes_ = nullptr;
};

template <class I, IID ID> HRESULT Part<I, ID>::QueryInterface(REFIID iid, void **out)
{
	if (out && iid == ID) {
		AddRef();
		*out = static_cast<I *>(this);
		return S_OK;
	}
	return card_->QueryInterface(iid, out);
}

template <class I, IID ID> ULONG Part<I, ID>::AddRef()
{
	return card_->AddRef();
}

template <class I, IID ID> ULONG Part<I, ID>::Release()
{
	return card_->Release();
}

} // namespace dlsim
