// The in-process recogniser of the speech stand-in with its contexts, dictation grammars
// and results.  While active it reads its input 100 ms at a time on a thread of its own;
// an utterance (a block whose level is above 1/100 of full scale, ended by 300 ms below
// it) is reported as a recognition carrying the next scripted phrase, and an input that
// ends (0 bytes with S_FALSE) as the end of the stream.
#include "speech-internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

namespace speech
{
namespace
{

// Grammars hold a reference to their context and contexts to their recogniser, while the pointers
// back down are plain and are removed by the destructors. A change of input, recognition state or
// dictation state leads to update, which decides whether the reader thread should run. The reader
// turns blocks of audio into events and hands them to each context, which queues those of interest
// and sets its notification event. Locks are taken in the order recogniser, then context, so a
// context must not call its recogniser with its own mutex held. A token must be set before
// activation, and dictation loaded before it is switched on.
constexpr ULONG block_bytes = 3200; /* 100 ms of 16 kHz mono 16-bit audio */
constexpr ULONG bytes_per_ms = 32;
constexpr ULONG quiet_ms_to_end = 300;
// Compared with a block's root mean square, so the limit is 327.67: a block of constant amplitude
// 400 is loud, one of 300 is quiet.
constexpr double loud_rms = 32767.0 / 100;

class Recognizer;

class Result : public Object<ISpRecoResult, IID_ISpRecoResult>
{
      public:
	explicit Result(std::wstring text) : text_(std::move(text)) {}
	// The range and replacement arguments are ignored: the whole phrase is returned. Each call
	// allocates a new copy, which the caller frees with CoTaskMemFree.
	HRESULT GetText(ULONG, ULONG, BOOL, wchar_t **text, BYTE *attributes) override
	{
		if (!text)
			return E_POINTER;
		if (attributes)
			*attributes = 0;
		*text = task_copy(text_);
		return *text ? S_OK : E_OUTOFMEMORY;
	}

      private:
	std::wstring text_;
};

class Context;

class Grammar : public Object<ISpRecoGrammar, IID_ISpRecoGrammar>
{
      public:
	explicit Grammar(Context *context);
	~Grammar() override;
	HRESULT LoadDictation(const wchar_t *, SPLOADOPTIONS) override
	{
		if (HRESULT hr = injected("load_dictation"); FAILED(hr))
			return hr;
		loaded_ = true;
		return S_OK;
	}
	HRESULT SetDictationState(SPRULESTATE state) override;
	bool dictating() const { return loaded_ && active_; }

      private:
	Context *context_;
	// Atomic because the context reads both flags under its own mutex while the grammar's setters
	// write them without it.
	std::atomic<bool> loaded_{false};
	std::atomic<bool> active_{false};
};

class Context : public Object<ISpRecoContext, IID_ISpRecoContext>
{
      public:
	explicit Context(Recognizer *recognizer);
	~Context() override;
	HRESULT SetInterest(ULONGLONG interest, ULONGLONG queued) override
	{
		if ((interest & SPFEI_FLAGCHECK) != SPFEI_FLAGCHECK ||
		    (queued & SPFEI_FLAGCHECK) != SPFEI_FLAGCHECK)
			return E_INVALIDARG;
		if (HRESULT hr = injected("set_interest"); FAILED(hr))
			return hr;
		std::lock_guard<std::mutex> lock(mutex_);
		// The queued mask is only validated. The flag-check bits are dropped so that they don't
		// count as interest in events 30 and 33 when post tests the mask.
		interest_ = interest & ~SPFEI_FLAGCHECK;
		return S_OK;
	}
	HRESULT SetNotifyWin32Event() override
	{
		if (HRESULT hr = injected("set_notify"); FAILED(hr))
			return hr;
		std::lock_guard<std::mutex> lock(mutex_);
		// A repeated call keeps the existing event, so a handle already given out stays valid.
		if (!event_)
			event_ = wasapi_event_create(false, false);
		return event_ ? S_OK : E_OUTOFMEMORY;
	}
	HANDLE GetNotifyEventHandle() override
	{
		if (FAILED(injected("notify_handle")))
			return nullptr;
		std::lock_guard<std::mutex> lock(mutex_);
		return event_;
	}
	HRESULT CreateGrammar(ULONGLONG, ISpRecoGrammar **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		if (HRESULT hr = injected("create_grammar"); FAILED(hr))
			return hr;
		*out = new Grammar(this);
		return S_OK;
	}
	// Moves events out in the order they were queued; their parameters then belong to the caller.
	// The notification event resets itself and may stand for several posts, so a waiter should
	// fetch until S_FALSE. With 2 queued and a count of 5, fetched is 2 and the result S_FALSE.
	HRESULT GetEvents(ULONG count, SPEVENT *events, ULONG *fetched) override
	{
		if (!events)
			return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		ULONG n = 0;
		for (; n < count && !queue_.empty(); n++) {
			events[n] = queue_.front();
			queue_.pop_front();
		}
		if (fetched)
			*fetched = n;
		return n == count ? S_OK : S_FALSE;
	}

	/* Queues the event (taking its parameter) when it is of interest, else clears it. */
	void post(SPEVENT event)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		if (!(interest_ & (1ULL << event.eEventId))) {
			// The parameter is cleared without the mutex, since dropping an object's last
			// reference runs its destructor.
			lock.unlock();
			SpClearEvent(&event);
			return;
		}
		queue_.push_back(event);
		if (event_)
			wasapi_event_set(event_);
	}
	Recognizer *recognizer() const { return recognizer_; }
	void add_grammar(Grammar *g);
	void remove_grammar(Grammar *g);
	bool dictating();

      private:
	Recognizer *recognizer_;
	std::mutex mutex_;
	ULONGLONG interest_ = 0;
	HANDLE event_ = nullptr;
	std::deque<SPEVENT> queue_;
	std::vector<Grammar *> grammars_;
};

class Recognizer : public Object<ISpRecognizer, IID_ISpRecognizer>
{
      public:
	~Recognizer() override
	{
		std::unique_lock<std::mutex> lock(mutex_);
		// The reader uses this object's members, so it must be joined before the input and token
		// are released and the members go away.
		stop_reader(lock);
		if (input_)
			input_->Release();
		if (token_)
			token_->Release();
	}
	HRESULT SetRecognizer(ISpObjectToken *token) override
	{
		if (!token)
			return E_INVALIDARG;
		if (HRESULT hr = injected("set_recognizer"); FAILED(hr))
			return hr;
		std::lock_guard<std::mutex> lock(mutex_);
		// The new reference is taken before the old one is dropped, so setting the same token
		// again can't destroy it.
		token->AddRef();
		if (token_)
			token_->Release();
		token_ = token;
		return S_OK;
	}
	HRESULT SetInput(IUnknown *input, BOOL) override
	{
		if (!input)
			return E_INVALIDARG;
		if (HRESULT hr = injected("set_input"); FAILED(hr))
			return hr;
		ISpAudio *audio = nullptr;
		// The reference gained here is the one input_ keeps. A failure here or in SetFormat leaves
		// the previous input and its reader as they were.
		HRESULT hr = input->QueryInterface(IID_ISpAudio, (void **)&audio);
		if (FAILED(hr))
			return hr;
		const WAVEFORMATEX format = {1, 1, 16000, 32000, 2, 16, 0};
		hr = audio->SetFormat(SPDFID_WaveFormatEx, &format);
		if (FAILED(hr)) {
			audio->Release();
			return hr;
		}
		std::unique_lock<std::mutex> lock(mutex_);
		// The old reader must have ended before its input is replaced; update then starts one on
		// the new input if the other conditions hold.
		stop_reader(lock);
		if (input_)
			input_->Release();
		input_ = audio;
		update(lock);
		return S_OK;
	}
	HRESULT CreateRecoContext(ISpRecoContext **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		if (HRESULT hr = injected("create_context"); FAILED(hr))
			return hr;
		*out = new Context(this);
		return S_OK;
	}
	HRESULT SetRecoState(SPRECOSTATE state) override
	{
		if (HRESULT hr = injected("set_reco_state"); FAILED(hr))
			return hr;
		std::unique_lock<std::mutex> lock(mutex_);
		// Only activation needs a token; deactivation succeeds without one.
		if (state == SPRST_ACTIVE && !token_)
			return SPERR_UNINITIALIZED;
		active_ = state == SPRST_ACTIVE;
		update(lock);
		return S_OK;
	}

	void add_context(Context *c)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		contexts_.push_back(c);
	}
	void remove_context(Context *c)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		contexts_.erase(std::remove(contexts_.begin(), contexts_.end(), c),
				contexts_.end());
	}
	/* After a grammar's dictation state changed. */
	void grammars_changed()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		update(lock);
	}

      private:
	/* With the mutex held: starts the reader when it should run.  A reader that should
	 * no longer run ends at its next block; only the destructor and a new input wait
	 * for it. */
	void update(std::unique_lock<std::mutex> &)
	{
		bool dictating = false;
		for (Context *c : contexts_)
			dictating = dictating || c->dictating();
		running_ = active_ && input_ && dictating;
		if (running_ && !reader_.joinable()) {
			// The reader gets its own reference, taken before the thread starts and dropped at the
			// end of read_input.
			input_->AddRef();
			reader_started();
			reader_ = std::thread(&Recognizer::read_input, this, input_);
		}
	}
	/* With the mutex held: waits for the reader, which ends when its input ends or at
	 * its next block after running_ went false. */
	void stop_reader(std::unique_lock<std::mutex> &lock)
	{
		running_ = false;
		if (!reader_.joinable())
			return;
		// The reader takes this mutex before each block and when it posts, so joining with it held
		// would deadlock. The join also lasts as long as a Read in progress.
		lock.unlock();
		reader_.join();
		lock.lock();
		reader_ = std::thread();
	}
	void post(SPEVENT event)
	{
		// Held throughout the delivery, so remove_context can't return while a context is still
		// being posted to.
		std::lock_guard<std::mutex> lock(mutex_);
		if (contexts_.empty()) {
			SpClearEvent(&event);
			return;
		}
		/* Each context gets its own reference to an object parameter. */
		for (size_t i = 1; i < contexts_.size(); i++) {
			if (event.elParamType == SPET_LPARAM_IS_OBJECT)
				reinterpret_cast<IUnknown *>(event.lParam)->AddRef();
			contexts_[i]->post(event);
		}
		// The first context goes last because it takes the event's original reference. Posted
		// earlier, its client could fetch and release the result before the others had theirs.
		// With three contexts, two references are added, three in all.
		contexts_[0]->post(event);
	}
	void read_input(ISpAudio *input)
	{
		std::vector<int16_t> block(block_bytes / 2);
		ULONGLONG offset = 0;
		bool speaking = false;
		ULONG quiet_ms = 0;
		for (;;) {
			{
				// The lock covers only the check, so a Read that waits for audio doesn't block the
				// other methods.
				std::lock_guard<std::mutex> lock(mutex_);
				if (!running_)
					break;
			}
			ULONG got = 0;
			HRESULT hr = input->Read(block.data(), block_bytes, &got);
			if (FAILED(hr))
				break;
			if (got == 0 && hr == S_FALSE) {
				SPEVENT end = {
				    SPEI_END_SR_STREAM, SPET_LPARAM_IS_UNDEFINED, 1, offset, 0, 0};
				post(end);
				break;
			}
			offset += got;
			count_bytes_read(got);
			double sum = 0;
			for (ULONG i = 0; i < got / 2; i++)
				sum += double(block[i]) * block[i];
			// The size test comes first and keeps an empty block from dividing by zero.
			bool loud = got >= 2 && std::sqrt(sum / (got / 2)) > loud_rms;
			if (loud) {
				speaking = true;
				quiet_ms = 0;
				continue;
			}
			if (!speaking)
				continue;
			// Counted from the bytes received: a full block adds 3200 / 32 = 100 ms, so three full
			// quiet blocks end an utterance. A loud block in between starts the count again.
			quiet_ms += got / bytes_per_ms;
			if (quiet_ms < quiet_ms_to_end)
				continue;
			speaking = false;
			std::string phrase;
			// Without a phrase left the utterance is dropped uncounted; speaking is already false,
			// so the next one needs a new loud block.
			if (!next_phrase(&phrase))
				continue;
			count_recognition();
			auto *result = new Result(widen(phrase));
			// The event takes over the result's reference. The offset includes the closing
			// silence: one loud and three quiet full blocks from the start give 12800.
			SPEVENT event = {
			    SPEI_RECOGNITION,
			    SPET_LPARAM_IS_OBJECT,
			    1,
			    offset,
			    0,
			    reinterpret_cast<intptr_t>(static_cast<IUnknown *>(result))};
			post(event);
		}
		input->Release();
		reader_ended();
	}

	std::mutex mutex_;
	ISpObjectToken *token_ = nullptr;
	ISpAudio *input_ = nullptr;
	bool active_ = false;
	bool running_ = false;
	std::thread reader_;
	std::vector<Context *> contexts_;
};

Grammar::Grammar(Context *context) : context_(context)
{
	context_->AddRef();
	context_->add_grammar(this);
}

Grammar::~Grammar()
{
	// Unregistered first, so that the recogniser's new look at its contexts no longer finds this
	// grammar and can let the reader stop. The context is released last because both calls go
	// through it.
	context_->remove_grammar(this);
	context_->recognizer()->grammars_changed();
	context_->Release();
}

HRESULT Grammar::SetDictationState(SPRULESTATE state)
{
	if (!loaded_)
		return SPERR_UNINITIALIZED;
	if (HRESULT hr = injected("set_dictation_state"); FAILED(hr))
		return hr;
	active_ = state == SPRS_ACTIVE;
	context_->recognizer()->grammars_changed();
	return S_OK;
}

Context::Context(Recognizer *recognizer) : recognizer_(recognizer)
{
	recognizer_->AddRef();
	recognizer_->add_context(this);
}

Context::~Context()
{
	// Must come first: once it returns, the reader can no longer post here, and the queue can be
	// emptied without the mutex. The events still queued own their parameters, so each is cleared.
	recognizer_->remove_context(this);
	for (SPEVENT &e : queue_)
		SpClearEvent(&e);
	wasapi_event_close(event_);
	recognizer_->Release();
}

void Context::add_grammar(Grammar *g)
{
	std::lock_guard<std::mutex> lock(mutex_);
	grammars_.push_back(g);
}

void Context::remove_grammar(Grammar *g)
{
	std::lock_guard<std::mutex> lock(mutex_);
	grammars_.erase(std::remove(grammars_.begin(), grammars_.end(), g), grammars_.end());
}

bool Context::dictating()
{
	std::lock_guard<std::mutex> lock(mutex_);
	return std::any_of(grammars_.begin(), grammars_.end(),
			   [](Grammar *g) { return g->dictating(); });
}

} // namespace

ISpRecognizer *create_recognizer()
{
	return new Recognizer;
}

} // namespace speech
