/* A simulated card: its identity and profile attributes, the playout output that
 * records what it shows and plays, and the keyer that records its calls. */
#include "sim-internal.h"

#include <cstring>

namespace dlsim
{
namespace
{

// Answers attribute reads from the slot's description. A read that fails leaves the caller's value
// as it was, so callers must look at the result and not at the value.
class Attributes : public Part<IDeckLinkProfileAttributes, IID_IDeckLinkProfileAttributes>
{
      public:
	Attributes(Card *card, std::shared_ptr<Slot> slot) : Part(card), slot_(std::move(slot)) {}

	HRESULT GetFlag(dl_code_t id, bool *value) override
	{
		if (!value)
			return E_POINTER;
		const DeckLinkSimDevice &d = slot_->desc;
		if (id == kAttrFormatDetection) {
			// An empty optional makes the read itself fail, which differs from a successful read
			// of false. Both cases can be set up through the description.
			if (!d.format_detection)
				return E_FAIL;
			*value = *d.format_detection;
		} else if (id == kAttrExternalKeying) {
			*value = d.external_keying;
		} else if (id == kAttrInternalKeying) {
			*value = d.internal_keying;
		} else {
			return E_INVALIDARG;
		}
		return S_OK;
	}

	HRESULT GetInt(dl_code_t id, int64_t *value) override
	{
		if (!value)
			return E_POINTER;
		const DeckLinkSimDevice &d = slot_->desc;
		// Stays empty for an id not listed below as well as for a listed attribute whose optional
		// is empty, so both end in E_FAIL. An unknown flag id gives E_INVALIDARG in GetFlag
		// instead.
		std::optional<int64_t> answer;
		if (id == kAttrVideoInputConnections)
			answer = d.video_connections;
		else if (id == kAttrAudioInputConnections)
			answer = d.audio_connections;
		else if (id == kAttrMaxAudioChannels)
			answer = d.max_audio_channels;
		else if (id == kAttrPersistentID)
			answer = d.persistent_id;
		else if (id == kAttrTopologicalID)
			answer = d.topological_id;
		if (!answer)
			return E_FAIL;
		*value = *answer;
		return S_OK;
	}

      private:
	std::shared_ptr<Slot> slot_;
};

// Turns each call into text and appends it to the slot's output state, so the order of keyer calls
// can be checked afterwards. The log lives in the shared slot and does not go away with this
// object.
class Keyer : public Part<IDeckLinkKeyer, IID_IDeckLinkKeyer>
{
      public:
	Keyer(Card *card, std::shared_ptr<Slot> slot) : Part(card), slot_(std::move(slot)) {}

	HRESULT Enable(bool external) override
	{
		return record(external ? "Enable(external)" : "Enable(internal)");
	}
	HRESULT SetLevel(uint8_t level) override
	{
		// to_string takes the 8-bit level as a number, not as a character: 255 is recorded as
		// "SetLevel(255)".
		return record("SetLevel(" + std::to_string(level) + ")");
	}
	HRESULT Disable() override { return record("Disable"); }

      private:
	HRESULT record(const std::string &call)
	{
		// Video and audio output change the same output state under this mutex, so the log must be
		// extended under it too.
		std::lock_guard<std::mutex> lock(slot_->mutex);
		slot_->output.keyer_calls.push_back(call);
		return S_OK;
	}
	std::shared_ptr<Slot> slot_;
};

// Playout that shows nothing: enabling sets flags in the slot, and frames and samples are accepted
// while the matching flag is set and are stored there for inspection.
class Output : public Part<IDeckLinkOutput, IID_IDeckLinkOutput>
{
      public:
	Output(Card *card, std::shared_ptr<Slot> slot) : Part(card), slot_(std::move(slot)) {}

	HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator **iterator) override
	{
		if (!iterator)
			return E_POINTER;
		*iterator = make_mode_iterator(slot_->desc.output_modes);
		return S_OK;
	}

	HRESULT EnableVideoOutput(dl_code_t mode, uint32_t) override
	{
		// The injected failure is asked for before any state changes, so a call made to fail
		// leaves the output as it was.
		HRESULT fail = injected("EnableVideoOutput");
		if (fail != S_OK)
			return fail;
		std::lock_guard<std::mutex> lock(slot_->mutex);
		bool known = false;
		// A null entry has no usable mode, so its code must not count as a match.
		for (const DeckLinkSimMode &m : slot_->desc.output_modes)
			known = known || (!m.null_entry && m.code == mode);
		if (!known || !slot_->plugged)
			return E_FAIL;
		slot_->output.video_enabled = true;
		slot_->output.mode = mode;
		return S_OK;
	}

	HRESULT DisableVideoOutput() override
	{
		std::lock_guard<std::mutex> lock(slot_->mutex);
		// The mode, the frames shown so far and the last frame stay readable; further frames are
		// refused until video is enabled again.
		slot_->output.video_enabled = false;
		return S_OK;
	}

	HRESULT EnableAudioOutput(uint32_t rate, uint32_t type, uint32_t channels,
				  uint32_t) override
	{
		HRESULT fail = injected("EnableAudioOutput");
		if (fail != S_OK)
			return fail;
		// WriteAudioSamplesSync counts four bytes per sample frame and relies on this check for
		// 16-bit stereo. Accepting another layout here means changing the size there.
		if (rate != kAudioRate48kHz || type != kAudioSample16Bit || channels != 2)
			return E_INVALIDARG;
		std::lock_guard<std::mutex> lock(slot_->mutex);
		slot_->output.audio_enabled = true;
		return S_OK;
	}

	HRESULT DisableAudioOutput() override
	{
		std::lock_guard<std::mutex> lock(slot_->mutex);
		slot_->output.audio_enabled = false;
		return S_OK;
	}

	HRESULT CreateVideoFrame(long width, long height, long row_bytes, dl_code_t format,
				 uint32_t flags, IDeckLinkMutableVideoFrame **frame) override
	{
		HRESULT fail = injected("CreateVideoFrame");
		if (fail != S_OK)
			return fail;
		if (!frame)
			return E_POINTER;
		// Rows may be longer than the packed size but not shorter: a 1920 pixel wide '2vuy' row
		// needs at least 3840 bytes.
		if (width <= 0 || height <= 0 || row_bytes < row_bytes_for(format, width))
			return E_INVALIDARG;
		*frame = make_frame(width, height, row_bytes, format, flags);
		return S_OK;
	}

	HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame *frame) override
	{
		void *bytes = nullptr;
		if (!frame || FAILED(frame->GetBytes(&bytes)))
			return E_INVALIDARG;
		DeckLinkSimShown shown;
		shown.pixel_format = frame->GetPixelFormat();
		shown.row_bytes = frame->GetRowBytes();
		shown.height = frame->GetHeight();
		// Padding at the end of rows counts as part of the frame, so the same picture with other
		// row bytes gives another hash. With 3840 byte rows and 1080 lines the size is 4147200.
		const size_t size = (size_t)shown.row_bytes * (size_t)shown.height;
		// Hashing runs over the whole frame and needs nothing from the slot, so it is done before
		// the mutex is taken and does not hold up other threads.
		shown.hash = decklink_sim_hash(bytes, size);
		std::lock_guard<std::mutex> lock(slot_->mutex);
		if (!slot_->output.video_enabled)
			return E_FAIL;
		slot_->output.shown.push_back(shown);
		const uint8_t *p = static_cast<const uint8_t *>(bytes);
		// Copied because the frame belongs to the caller, who may write the next picture into the
		// same buffer.
		slot_->output.last_frame.assign(p, p + size);
		return S_OK;
	}

	HRESULT WriteAudioSamplesSync(void *buffer, uint32_t frames, uint32_t *written) override
	{
		std::lock_guard<std::mutex> lock(slot_->mutex);
		if (!slot_->output.audio_enabled || !buffer)
			return E_FAIL;
		const uint8_t *p = static_cast<const uint8_t *>(buffer);
		// Two channels of two bytes make four bytes per sample frame, so 800 frames append 3200
		// bytes.
		slot_->output.audio.insert(slot_->output.audio.end(), p, p + (size_t)frames * 4);
		if (written)
			*written = frames;
		return S_OK;
	}

      private:
	std::shared_ptr<Slot> slot_;
};

} // namespace

CardPart *make_output(Card *card, std::shared_ptr<Slot> slot)
{
	return new Output(card, std::move(slot));
}

CardPart *make_keyer(Card *card, std::shared_ptr<Slot> slot)
{
	return new Keyer(card, std::move(slot));
}

CardPart *make_attributes(Card *card, std::shared_ptr<Slot> slot)
{
	return new Attributes(card, std::move(slot));
}

// Creates just the parts the description offers. QueryInterface answers E_NOINTERFACE for a part
// that is null, which is how a card without input or output looks to the client.
Card::Card(std::shared_ptr<Slot> s) : slot(std::move(s))
{
	const DeckLinkSimDevice &d = slot->desc;
	if (d.input)
		input_ = make_input(this, slot);
	if (d.output)
		output_ = make_output(this, slot);
	// Keying works on playout, so a keyer needs an output and at least one of the two keying
	// kinds.
	if (d.output && (d.external_keying || d.internal_keying))
		keyer_ = make_keyer(this, slot);
	if (d.attributes)
		attributes_ = make_attributes(this, slot);
}

Card::~Card()
{
	// The card owns its parts through plain pointers. The input goes first because its destructor
	// stops the stream.
	delete input_;
	delete output_;
	delete keyer_;
	delete attributes_;
}

HRESULT Card::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	// Interfaces implemented by separate part objects. IID_IDeckLinkConfiguration is not among
	// them, as the input answers for it.
	struct {
		IID iid;
		CardPart *part;
	} parts[] = {{IID_IDeckLinkInput, input_},
		     {IID_IDeckLinkOutput, output_},
		     {IID_IDeckLinkKeyer, keyer_},
		     {IID_IDeckLinkProfileAttributes, attributes_}};
	for (auto &p : parts) {
		if (iid == p.iid) {
			if (!p.part) {
				*out = nullptr;
				return E_NOINTERFACE;
			}
			// CardPart is a separate base from the COM interface, so a cross cast finds the
			// IUnknown side of the same object.
			return dynamic_cast<IUnknown *>(p.part)->QueryInterface(iid, out);
		}
	}
	return ComObject::QueryInterface(iid, out);
}

HRESULT Card::GetModelName(wchar_t **name)
{
	if (!name)
		return E_POINTER;
	if (slot->desc.model_fails)
		return E_FAIL;
	*name = make_string(slot->desc.model);
	return S_OK;
}

HRESULT Card::GetDisplayName(wchar_t **name)
{
	if (!name)
		return E_POINTER;
	if (slot->desc.display_fails)
		return E_FAIL;
	*name = make_string(slot->desc.display);
	return S_OK;
}

void Card::pull()
{
	// Must run before the slot mutex is taken: pulling the input locks that mutex itself and waits
	// for the stream thread, which needs it to finish.
	if (input_)
		pull_input(input_);
	std::lock_guard<std::mutex> lock(slot->mutex);
	// From here on DisplayVideoFrameSync and WriteAudioSamplesSync fail, while what was recorded
	// before stays in the slot.
	slot->output.video_enabled = false;
	slot->output.audio_enabled = false;
}

} // namespace dlsim
