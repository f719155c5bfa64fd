/* Sample sources of device pins: files cut into samples (fixed sizes, JPEG pictures, H.264
 * access units, ADTS frames) and the streaming thread that delivers them. */
#include "streaming.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace dshow
{

namespace
{

const BITMAPINFOHEADER *bitmap_of(const AM_MEDIA_TYPE &type)
{
	if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
		return &reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->bmiHeader;
	if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
		return &reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->bmiHeader;
	return nullptr;
}

// Frame duration in units of 100 ns, so 333333 is about 30 frames a second. Zero for other formats
// sends the constructor to its default.
int64_t frame_time_of(const AM_MEDIA_TYPE &type)
{
	if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
		return reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->AvgTimePerFrame;
	if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
		return reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->AvgTimePerFrame;
	return 0;
}

} // namespace

// Maps the file, settles the interval, then cuts. If the file cannot be opened or mapped, base_
// stays null and count() is 0; no error is raised.
SampleFile::SampleFile(const dshow_script::Source &source, const AM_MEDIA_TYPE &type)
{
	int fd = open(source.file.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return;
	struct stat st;
	if (fstat(fd, &st) == 0 && st.st_size > 0) {
		void *map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
		if (map != MAP_FAILED) {
			base_ = static_cast<const uint8_t *>(map);
			length_ = (size_t)st.st_size;
		}
	}
	close(fd);
	if (!base_)
		return;

	const BITMAPINFOHEADER *bmi = bitmap_of(type);
	const WAVEFORMATEX *wfx =
	    type.formattype == FORMAT_WaveFormatEx && type.cbFormat >= sizeof(WAVEFORMATEX)
		? reinterpret_cast<const WAVEFORMATEX *>(type.pbFormat)
		: nullptr;
	// The script's interval wins over the media type's, and the last resort is 100000 units, or 10
	// ms. It must be settled before the cut, because the audio sample size depends on it.
	interval_ = source.interval ? source.interval : frame_time_of(type);
	if (!interval_)
		interval_ = 100000;

	switch (source.cut) {
	case dshow_script::Cut::jpeg:
		cut_jpeg();
		break;
	case dshow_script::Cut::h264:
		cut_h264();
		break;
	case dshow_script::Cut::adts:
		cut_adts(std::max(source.frames_per_sample, 1));
		break;
	case dshow_script::Cut::fixed: {
		size_t bytes = source.sample_bytes;
		if (!bytes && bmi)
			bytes = bmi->biSizeImage;
		// One interval of audio: 192000 bytes a second over 100000 units gives 1920 bytes.
		if (!bytes && wfx)
			bytes = (size_t)wfx->nAvgBytesPerSec * (size_t)interval_ / 10000000;
		if (bytes)
			cut_fixed(bytes);
		break;
	}
	}
	for (const auto &s : samples_)
		largest_ = std::max(largest_, s.second);
}

SampleFile::~SampleFile()
{
	if (base_)
		munmap(const_cast<uint8_t *>(base_), length_);
}

// Keeps whole samples only: 10 bytes cut by 4 give samples at 0 and 4, and the last 2 bytes are
// left out. bytes must not be 0, or pos would not advance.
void SampleFile::cut_fixed(size_t bytes)
{
	for (size_t pos = 0; pos + bytes <= length_; pos += bytes)
		samples_.emplace_back(pos, bytes);
}

// A picture runs from one FF D8 FF to the next, the last one to the end of the file. Bytes before
// the first start belong to no sample.
void SampleFile::cut_jpeg()
{
	std::vector<size_t> starts;
	for (size_t i = 0; i + 2 < length_; i++) {
		if (base_[i] == 0xFF && base_[i + 1] == 0xD8 && base_[i + 2] == 0xFF)
			starts.push_back(i);
	}
	for (size_t k = 0; k < starts.size(); k++) {
		size_t end = k + 1 < starts.size() ? starts[k + 1] : length_;
		samples_.emplace_back(starts[k], end - starts[k]);
	}
}

void SampleFile::cut_h264()
{
	/* NAL units with the offset of their start code. */
	std::vector<std::pair<size_t, size_t>> nals; /* start code offset, payload offset */
	for (size_t i = 0; i + 3 < length_; i++) {
		if (base_[i] == 0 && base_[i + 1] == 0 && base_[i + 2] == 1) {
			// A zero in front makes this a four-byte start code, and that byte goes with the unit
			// it opens, not with the one before.
			size_t start = (i > 0 && base_[i - 1] == 0) ? i - 1 : i;
			nals.emplace_back(start, i + 3);
			i += 2;
		}
	}
	size_t au_start = nals.empty() ? 0 : nals[0].first;
	bool has_vcl = false;
	for (const auto &nal : nals) {
		int type = base_[nal.second] & 0x1F;
		bool vcl = type >= 1 && type <= 5;
		// A slice header starts with its first macroblock number in Exp-Golomb code, where 0 is a
		// single 1 bit. A set top bit thus marks the first slice of a picture, and its further
		// slices stay in the same sample.
		bool first_slice =
		    vcl && nal.second + 1 < length_ && (base_[nal.second + 1] & 0x80);
		// SEI and parameter sets open a new access unit only once a slice has been seen, so in
		// SPS, PPS, IDR slice all three stay together.
		bool begins = type == 9 || (has_vcl && (type == 6 || type == 7 || type == 8)) ||
			      (has_vcl && first_slice);
		if (begins && nal.first > au_start) {
			samples_.emplace_back(au_start, nal.first - au_start);
			au_start = nal.first;
			has_vcl = false;
		}
		if (vcl)
			has_vcl = true;
	}
	if (!nals.empty() && au_start < length_)
		samples_.emplace_back(au_start, length_ - au_start);
}

// Stops at the first bad sync word or cut-off frame. An incomplete last group is not kept: 5
// frames at 2 per sample give 2 samples.
void SampleFile::cut_adts(int frames_per_sample)
{
	size_t pos = 0, sample_start = 0;
	int frames = 0;
	while (pos + 7 <= length_) {
		const uint8_t *h = base_ + pos;
		if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
			break;
		// The 13-bit frame length, header included, spans three bytes: 0 from h[3], 46 in h[4] and
		// 2 from the top of h[5] give 46 * 8 + 2 = 370.
		size_t len = ((size_t)(h[3] & 3) << 11) | ((size_t)h[4] << 3) | (h[5] >> 5);
		if (len < 7 || pos + len > length_)
			break;
		pos += len;
		if (++frames == frames_per_sample) {
			samples_.emplace_back(sample_start, pos - sample_start);
			sample_start = pos;
			frames = 0;
		}
	}
}

void Streamer::start(std::shared_ptr<SampleFile> file, const dshow_script::Source &source,
		     IPin *downstream, IMemInputPin *input, IMemAllocator *allocator, bool paced)
{
	// Assigning to thread_ while it is still joinable would terminate the program.
	stop();
	file_ = std::move(file);
	source_ = source;
	downstream_ = downstream;
	input_ = input;
	allocator_ = allocator;
	downstream_->AddRef();
	input_->AddRef();
	allocator_->AddRef();
	paced_ = paced;
	stopping_ = false;
	// Comes last, since run() reads the members set above without the lock.
	thread_ = std::thread([this] { run(); });
}

void Streamer::stop()
{
	// A thread that ran to its end by itself is still joinable, so its references are dropped
	// below as well.
	if (!thread_.joinable())
		return;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		stopping_ = true;
	}
	cv_.notify_all();
	/* A thread waiting for a free buffer wakes with a failure. */
	allocator_->Decommit();
	// run() uses the pointers and the mapping until it returns, so they are let go only after the
	// join.
	thread_.join();
	downstream_->Release();
	input_->Release();
	allocator_->Release();
	downstream_ = nullptr;
	input_ = nullptr;
	allocator_ = nullptr;
	file_.reset();
}

bool Streamer::wait_until(std::chrono::steady_clock::time_point when)
{
	std::unique_lock<std::mutex> lock(mutex_);
	cv_.wait_until(lock, when, [this] { return stopping_; });
	return !stopping_;
}

void Streamer::run()
{
	const auto t0 = std::chrono::steady_clock::now();
	const int64_t interval = file_->interval();
	const size_t count = file_->count();
	for (uint64_t i = 0; count; i++) {
		if (!source_.loop && i >= count) {
			downstream_->EndOfStream();
			break;
		}
		// Times keep rising when the source loops: with 3 samples, i = 4 sends sample 1 again,
		// stamped 4 * interval.
		REFERENCE_TIME start = (REFERENCE_TIME)i * interval;
		REFERENCE_TIME stop = start + interval;
		if (paced_) {
			// Measured from t0 and not from the previous sample, so small delays do not add up.
			if (!wait_until(t0 + std::chrono::nanoseconds(start * 100)))
				break;
		} else {
			std::lock_guard<std::mutex> lock(mutex_);
			if (stopping_)
				break;
		}
		IMediaSample *sample = nullptr;
		if (FAILED(allocator_->GetBuffer(&sample, nullptr, nullptr, 0)))
			break;
		size_t k = (size_t)(i % count);
		BYTE *dst = nullptr;
		sample->GetPointer(&dst);
		size_t n = std::min(file_->size(k), (size_t)sample->GetSize());
		memcpy(dst, file_->data(k), n);
		sample->SetActualDataLength((LONG)n);
		// With untimed_every at 3, samples 0, 3 and 6 carry times and those between carry none; at
		// 1 or less each sample is stamped.
		bool timed = source_.untimed_every <= 1 || i % (uint64_t)source_.untimed_every == 0;
		sample->SetTime(timed ? &start : nullptr, timed ? &stop : nullptr);
		sample->SetSyncPoint(TRUE);
		if ((int64_t)i == source_.type_change_at) {
			AM_MEDIA_TYPE changed = to_media_type(source_.changed_type);
			sample->SetMediaType(&changed);
			clear_media_type(changed);
		}
		input_->Receive(sample);
		sample->Release();
		count_sample();
	}
}

} // namespace dshow
