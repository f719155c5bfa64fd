// Captions on the way out: when caption text and CEA-608 bytes are put into video
// packets, the exact SEI bytes on real x264 packets and what a decoder reads back, and a
// recording that ffprobe sees as carrying captions.
#include "interleave-test.h"
#include "peer-process.h"
#include "zub-avc.h"
#include "zub-source-frame.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <x264.h>
}

#include <unistd.h>

namespace
{

// Puts caption text and CEA-608 byte pairs on outputs, sends packets through them and checks which
// video packets carry captions and with what bytes. Synthetic tests go through run_frames, which
// feeds audio and video in time order, and read the result with caption_records or has_sei. The
// x264 test calls the embedding step directly, compares the bytes and decodes the stream with
// libavcodec. The last test records a real file and asks ffprobe. Caption queues belong to an
// output, so they must be filled before the packet meant to carry them leaves.
uint8_t odd_parity(uint8_t b)
{
	return __builtin_parity(b & 0x7f) ? (uint8_t)(b & 0x7f) : (uint8_t)(b | 0x80);
}

/* The pair "A" + n, with parity, as one code word. */
uint16_t pair_word(int n)
{
	// Each byte gets its top bit set when needed to make the number of ones odd: 'A' is 0x41 with
	// two ones and becomes 0xc1, while 0x20 has one and stays, so pair 0 is 0xc120. The letters
	// repeat after 26 pairs.
	return (uint16_t)(odd_parity((uint8_t)(0x41 + n % 26)) << 8 | odd_parity(0x20));
}

/* The code words of caption user data found in a packet's SEI units, one list per unit. */
std::vector<std::vector<uint16_t>> caption_records(const struct encoder_packet &packet)
{
	// A four-byte start code, an SEI unit (type 6) and payload type 4, registered user data. The
	// payload size byte that follows varies and is stepped over below.
	static const uint8_t head[] = {0, 0, 0, 1, 0x06, 0x04};
	static const uint8_t ga94[] = {0xb5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03};
	std::vector<std::vector<uint16_t>> records;
	const uint8_t *d = packet.data;
	for (size_t i = 0; i + sizeof(head) + 1 + sizeof(ga94) + 2 <= packet.size; i++) {
		if (memcmp(d + i, head, sizeof(head)) != 0)
			continue;
		const uint8_t *p = d + i + sizeof(head) + 1;
		if (memcmp(p, ga94, sizeof(ga94)) != 0)
			continue;
		// The low five bits hold the number of triplets, which is why a record can carry at most
		// 31 pairs. Triplets begin at p[10], and the first byte of each is a marker, not caption
		// data.
		const size_t count = p[8] & 0x1f;
		std::vector<uint16_t> words;
		for (size_t k = 0; k < count; k++)
			words.push_back((uint16_t)(p[10 + 3 * k + 1] << 8 | p[10 + 3 * k + 2]));
		records.push_back(words);
	}
	return records;
}

// Matches an SEI unit with any payload behind a four-byte start code, so it suits the synthetic
// packets, where captions are the expected source of SEI.
bool has_sei(const struct encoder_packet &packet)
{
	static const uint8_t head[] = {0, 0, 0, 1, 0x06};
	for (size_t i = 0; i + sizeof(head) <= packet.size; i++) {
		if (memcmp(packet.data + i, head, sizeof(head)) == 0)
			return true;
	}
	return false;
}

void push_triplets(zub_output_t *output, const std::vector<uint8_t> &bytes)
{
	// The struct points into the vector, and callers pass temporaries, so the pointer is good for
	// the length of this call. The count is in triplets, three bytes each.
	struct zub_source_cea708 cc = {bytes.data(), (uint32_t)(bytes.size() / 3), 0};
	zub_output_caption(output, &cc);
}

std::vector<uint8_t> triplets_of(const std::vector<uint16_t> &words)
{
	std::vector<uint8_t> bytes;
	for (uint16_t w : words) {
		// 0xfc marks a valid pair for field 1; the pair follows with its high byte first.
		bytes.push_back(0xfc);
		bytes.push_back((uint8_t)(w >> 8));
		bytes.push_back((uint8_t)w);
	}
	return bytes;
}

// Adds a packet feeder and a way to queue text on outputs that were not started in the normal way.
class CaptionTest : public InterleaveTest
{
      protected:
	/* Frames 0..count-1 at 30 fps (keyframe 0) with audio in step, priorities from
	 * priority_of; returns the video packets the type received. */
	std::vector<struct encoder_packet>
	run_frames(std::vector<zub_output_t *> outputs, int count,
		   const std::function<uint32_t(int)> &priority_of,
		   const std::function<void()> &before_packet = nullptr)
	{
		int64_t next_audio = 0;
		// The loop runs one past count - 1, so the last frame of interest has a later video packet
		// behind it.
		for (int n = 0; n <= count; n++) {
			const int64_t clock = 1000000 + (int64_t)n * 1000000 / 30;
			// Clocks are in microseconds from a base of one second. Audio blocks of 1024 samples
			// at 48 kHz fall due about every 21,333 us, and those due by the video frame's time go
			// first: before frame 1 at 1,033,333 comes block 1 at 1,021,333, while block 2 at
			// 1,042,666 waits.
			while (1000000 + next_audio * 1024 * 1000000 / 48000 <= clock) {
				struct encoder_packet a = make_packet(
				    audio_enc_[0], ZUB_ENCODER_AUDIO, next_audio * 1024,
				    1000000 + next_audio * 1024 * 1000000 / 48000, 1, 48000);
				if (before_packet)
					before_packet();
				for (zub_output_t *output : outputs)
					output_on_interleaved_packet(output, &a);
				next_audio++;
			}
			if (before_packet)
				before_packet();
			struct encoder_packet v = make_packet(venc_, ZUB_ENCODER_VIDEO, n, clock, 1,
							      30, n == 0, priority_of(n));
			for (zub_output_t *output : outputs)
				output_on_interleaved_packet(output, &v);
		}
		// The returned list comes from the first output. A test with several outputs has to read
		// the others' probes itself.
		std::vector<struct encoder_packet> video;
		for (const auto &packet : probe_of(outputs[0])->snapshot())
			if (packet.type == ZUB_ENCODER_VIDEO)
				video.push_back(packet);
		return video;
	}

	static void queue_text(zub_output_t *output, const char *text, double seconds)
	{
		// Text sent to an inactive output is dropped, so the flag is raised just for the call.
		__atomic_store_n(&output->active, true, __ATOMIC_RELEASE);
		zub_output_output_caption_text2(output, text, seconds);
		__atomic_store_n(&output->active, false, __ATOMIC_RELEASE);
	}
};

} // namespace

TEST_F(CaptionTest, TextWaitsForALowPriorityFrameAndThePreviousTextsTime)
{
	zub_output_t *output = fed_output("probe_av", 1);
	queue_text(output, "HELLO", 0.51);
	queue_text(output, "WORLD", 0.51);
	queue_text(output, "AGAIN", 0.51);

	/* Frames 0-9 are reference frames of high priority; the rest can carry captions. */
	const auto video = run_frames({output}, 60, [](int n) { return n < 10 ? 2u : 1u; });
	// A packet's pts is its frame number. Frame 10 is at 0.333 s, so the second text is due at
	// 0.843 s, which frame 26 (0.867 s) is the first to reach; the third is due at 1.377 s and
	// lands on frame 42 (1.4 s).
	std::vector<int64_t> with_captions;
	for (const auto &packet : video)
		if (has_sei(packet))
			with_captions.push_back(packet.pts);
	/* 10/30 s, then no earlier than 0.51 s later each time. */
	EXPECT_EQ(with_captions, (std::vector<int64_t>{10, 26, 42}));
}

TEST_F(CaptionTest, TextArrivingWhileTheOutputIsInactiveIsNotQueued)
{
	zub_output_t *output = fed_output("probe_av", 1);
	zub_output_output_caption_text1(output, "NOBODY WATCHING");
	EXPECT_EQ(output->caption_head, nullptr);
	queue_text(output, "WATCHED", 2.0);
	ASSERT_NE(output->caption_head, nullptr);
	EXPECT_STREQ(output->caption_head->text, "WATCHED");

	const std::string long_text(300, 'x');
	queue_text(output, long_text.c_str(), 2.0);
	// The long text is checked at the tail because WATCHED is still queued ahead of it.
	EXPECT_EQ(strlen(output->caption_tail->text), 128u) << "cut to 128 bytes";
}

TEST_F(CaptionTest, BufferedPairsBeyondOneRecordWaitForTheNextFrame)
{
	zub_output_t *output = fed_output("probe_av", 1);
	std::vector<uint16_t> words;
	for (int i = 0; i < 40; i++)
		words.push_back(pair_word(i));
	std::vector<uint8_t> bytes = triplets_of(words);
	/* Unusable triplets are skipped: padding, field 2, a byte with even parity, zero. */
	const std::vector<uint8_t> unusable = {
	    0xfc, 0x80, 0x80, 0xfd, odd_parity('Q'), odd_parity('R'), 0xfc, 0x41,
	    0x80, 0xfc, 0x00, 0x00};
	// Offset 30 is the boundary after ten triplets; an offset that is not a multiple of three
	// would shift all the bytes after it. The four unusable triplets thus sit inside the first
	// record's range and must not use up any of its 31 places.
	bytes.insert(bytes.begin() + 30, unusable.begin(), unusable.end());
	push_triplets(output, bytes);

	const auto video = run_frames({output}, 10, [](int) { return 0u; });
	std::vector<std::vector<uint16_t>> records;
	for (const auto &packet : video)
		for (auto &record : caption_records(packet))
			records.push_back(record);
	ASSERT_EQ(records.size(), 2u);
	// 40 pairs split into 31 for the first frame and the remaining 9 for the next.
	EXPECT_EQ(records[0], std::vector<uint16_t>(words.begin(), words.begin() + 31));
	EXPECT_EQ(records[1], std::vector<uint16_t>(words.begin() + 31, words.end()));
	// An empty buffer shows that the skipped triplets were consumed too.
	EXPECT_EQ(output->caption_data.size, 0u);
}

TEST_F(CaptionTest, OutputsRunningTogetherEachCarryTheCaptions)
{
	zub_output_t *stream = fed_output("probe_av", 1);
	zub_output_t *recording = fed_output("probe_av", 1);

	/* A caption source hands both outputs a pair before every packet, so that each has
	 * data waiting whenever a frame leaves. */
	int pairs = 0;
	run_frames(
	    {stream, recording}, 20, [](int) { return 0u; },
	    [&]() {
		    // Both outputs get the same numbered pairs, so a pair missing from one, or sent twice,
		    // breaks its sequence.
		    const std::vector<uint8_t> bytes = triplets_of({pair_word(pairs++)});
		    push_triplets(stream, bytes);
		    push_triplets(recording, bytes);
	    });
	for (zub_output_t *output : {stream, recording}) {
		SCOPED_TRACE(output == stream ? "stream" : "recording");
		std::vector<uint16_t> words;
		for (const auto &packet : probe_of(output)->snapshot())
			for (auto &record : caption_records(packet))
				words.insert(words.end(), record.begin(), record.end());
		// A minimum count keeps the loop below from passing on an output that carried next to
		// nothing.
		ASSERT_GE(words.size(), 15u);
		for (size_t i = 0; i < words.size(); i++)
			EXPECT_EQ(words[i], pair_word((int)i)) << "pair " << i;
	}
}

/* ---------------------------------------------------------------------------------------
 * Real x264 packets */

namespace
{

// Owns one reference to each packet and releases them at the end, so users that keep a packet
// longer take their own reference.
struct X264Packets {
	std::vector<struct encoder_packet> packets; /* shared buffers, priority from the slice */
	~X264Packets()
	{
		for (auto &p : packets)
			zub_encoder_packet_release(&p);
	}
};

/* 12 frames of 64 x 64 with B-frames, so that some frames are not referenced. */
void encode_x264(X264Packets *out)
{
	x264_param_t param;
	ASSERT_EQ(x264_param_default_preset(&param, "veryfast", nullptr), 0);
	param.i_width = 64;
	param.i_height = 64;
	param.i_fps_num = 30;
	param.i_fps_den = 1;
	// Up to two B-frames in a row, with the pyramid off so that none serves as a reference. Those
	// frames have nal_ref_idc 0 and are the ones expected to be able to carry captions.
	param.i_bframe = 2;
	param.i_bframe_pyramid = X264_B_PYRAMID_NONE;
	param.i_keyint_max = 30;
	// Parameter sets are written in front of keyframes, so the packets can be decoded without
	// separate headers. Annex B adds the start codes that the slice search in the test looks for.
	param.b_repeat_headers = 1;
	param.b_annexb = 1;
	param.i_threads = 1;
	param.i_log_level = X264_LOG_NONE;
	ASSERT_EQ(x264_param_apply_profile(&param, "high"), 0);
	x264_t *enc = x264_encoder_open(&param);
	ASSERT_NE(enc, nullptr);

	x264_picture_t pic, out_pic;
	ASSERT_EQ(x264_picture_alloc(&pic, X264_CSP_I420, 64, 64), 0);
	// Joins the NAL units of one encoded frame into a packet. They are copied because x264 reuses
	// its output memory on the next encode call.
	auto take = [&](x264_nal_t *nals, int count) {
		std::vector<uint8_t> bytes;
		for (int i = 0; i < count; i++)
			bytes.insert(bytes.end(), nals[i].p_payload,
				     nals[i].p_payload + nals[i].i_payload);
		// The encoder holds frames back to reorder them, so early calls can return nothing.
		if (bytes.empty())
			return;
		struct encoder_packet src = {};
		src.data = bytes.data();
		src.size = bytes.size();
		src.type = ZUB_ENCODER_VIDEO;
		// Timestamps come from out_pic, which describes the frame that came out and not the one
		// just put in.
		src.pts = out_pic.i_pts;
		src.dts = out_pic.i_dts;
		src.tb_num = 1;
		src.tb_den = 30;
		// The parsed packet is used for its priority and keyframe flag and then released. The
		// packet that is kept is a duplicate of the start-code form, made because bytes goes away
		// when this lambda returns.
		struct encoder_packet avc, annexb;
		zub_parse_avc_packet(&avc, &src); /* the slice's nal_ref_idc as priority */
		zub_duplicate_encoder_packet(&annexb, &src);
		annexb.priority = avc.priority;
		annexb.keyframe = avc.keyframe;
		zub_encoder_packet_release(&avc);
		out->packets.push_back(annexb);
	};
	for (int i = 0; i < 12; i++) {
		// Each plane gets a flat shade that changes per frame: for frame 1 the values are 17, 57
		// and 97. Chroma planes have half the rows, 32 instead of 64.
		for (int p = 0; p < 3; p++)
			memset(pic.img.plane[p], (i * 17 + p * 40) & 0xff,
			       (size_t)pic.img.i_stride[p] * (p ? 32 : 64));
		pic.i_pts = i;
		x264_nal_t *nals;
		int count;
		ASSERT_GE(x264_encoder_encode(enc, &nals, &count, &pic, &out_pic), 0);
		take(nals, count);
	}
	// A null picture flushes the delayed frames; without this loop fewer than 12 packets would
	// come out.
	while (x264_encoder_delayed_frames(enc)) {
		x264_nal_t *nals;
		int count;
		ASSERT_GE(x264_encoder_encode(enc, &nals, &count, nullptr, &out_pic), 0);
		take(nals, count);
	}
	x264_picture_clean(&pic);
	x264_encoder_close(enc);
}

/* Decodes the packets in order; per frame, its pts and the A53 caption side data. */
std::vector<std::pair<int64_t, std::vector<uint8_t>>>
decode_captions(const std::vector<struct encoder_packet> &packets)
{
	std::vector<std::pair<int64_t, std::vector<uint8_t>>> frames;
	const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
	AVCodecContext *ctx = avcodec_alloc_context3(codec);
	EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
	AVPacket *pkt = av_packet_alloc();
	AVFrame *frame = av_frame_alloc();
	// One packet may yield no frame or several because of reordering, so frames are taken until
	// the decoder asks for more. They arrive in display order, not packet order.
	auto drain = [&]() {
		while (avcodec_receive_frame(ctx, frame) == 0) {
			const AVFrameSideData *sd =
			    av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC);
			std::vector<uint8_t> cc;
			// A frame without captions is still recorded, with an empty list, so that the caller
			// can check for their absence.
			if (sd)
				cc.assign(sd->data, sd->data + sd->size);
			frames.emplace_back(frame->pts, cc);
			av_frame_unref(frame);
		}
	};
	for (const auto &p : packets) {
		av_new_packet(pkt, (int)p.size);
		memcpy(pkt->data, p.data, p.size);
		pkt->pts = p.pts;
		pkt->dts = p.dts;
		EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
		av_packet_unref(pkt);
		drain();
	}
	// A null packet tells the decoder that the stream has ended, and the second drain collects the
	// frames it was still holding.
	avcodec_send_packet(ctx, nullptr);
	drain();
	av_frame_free(&frame);
	av_packet_free(&pkt);
	avcodec_free_context(&ctx);
	return frames;
}

} // namespace

TEST_F(CaptionTest, InsertedBytesOnRealX264PacketsAreWhatADecoderReads)
{
	X264Packets x264;
	encode_x264(&x264);
	ASSERT_EQ(x264.packets.size(), 12u);

	zub_output_t *output = fed_output("probe_av", 1);
	// These are the pairs for 'H' and 'I'. The size byte 17 below counts 8 identifying bytes, 2
	// for the flags with count and the filler, 6 for two triplets and the closing 0xff. The count
	// 2 is the low five bits of 0x42, and the final 0x80 ends the unit outside the payload.
	const std::vector<uint16_t> words = {pair_word(7), pair_word(8)};
	/* The record as carried in an ITU-T T.35 SEI unit: header, two entries, marker. */
	const std::vector<uint8_t> expected_sei = {0,
						   0,
						   0,
						   1,
						   0x06,
						   0x04,
						   17,
						   0xb5,
						   0x00,
						   0x31,
						   'G',
						   'A',
						   '9',
						   '4',
						   0x03,
						   0x42,
						   0xff,
						   0xfc,
						   (uint8_t)(words[0] >> 8),
						   (uint8_t)words[0],
						   0xfc,
						   (uint8_t)(words[1] >> 8),
						   (uint8_t)words[1],
						   0xff,
						   0x80};

	int64_t captioned_pts = -1;
	std::vector<struct encoder_packet> stream;
	for (auto &packet : x264.packets) {
		struct encoder_packet copy;
		zub_encoder_packet_ref(&copy, &packet);
		// Saved before embedding, both to build the expected bytes and to show that a refused
		// packet is unchanged.
		const std::vector<uint8_t> before(copy.data, copy.data + copy.size);
		push_triplets(output, triplets_of(words));
		// The embedding step is called directly here, so the test takes the caption lock itself.
		pthread_mutex_lock(&output->caption_mutex);
		const bool inserted = output_embed_captions(output, &copy);
		pthread_mutex_unlock(&output->caption_mutex);

		SCOPED_TRACE("pts " + std::to_string(packet.pts));
		EXPECT_EQ(inserted, packet.priority <= 1) << "priority " << packet.priority;
		if (inserted) {
			std::vector<uint8_t> after(copy.data, copy.data + copy.size);
			/* In front of the first slice's start code, where a decoder takes SEI
			 * for this picture. */
			size_t slice = before.size();
			// NAL types 1 to 5 are slices; parameter sets (7 and 8) and SEI (6) are passed over.
			for (size_t i = 0; i + 3 < before.size(); i++) {
				const uint8_t type = before[i + 3] & 0x1f;
				if (before[i] == 0 && before[i + 1] == 0 && before[i + 2] == 1 &&
				    type >= 1 && type <= 5) {
					// When a zero comes before the three-byte start code, the code is a four-byte
					// one and the insertion point is that zero. For 00 00 00 01 at offset 40 the
					// match is at 41 and slice becomes 40.
					slice = i > 0 && before[i - 1] == 0 ? i - 1 : i;
					break;
				}
			}
			ASSERT_LT(slice, before.size()) << "no slice";
			std::vector<uint8_t> expected(before.begin(), before.begin() + slice);
			expected.insert(expected.end(), expected_sei.begin(), expected_sei.end());
			expected.insert(expected.end(), before.begin() + slice, before.end());
			EXPECT_EQ(after, expected);
			EXPECT_EQ(copy.pts, packet.pts);
			EXPECT_EQ(copy.keyframe, packet.keyframe);
			if (captioned_pts < 0)
				captioned_pts = packet.pts;
		} else {
			EXPECT_EQ(std::vector<uint8_t>(copy.data, copy.data + copy.size), before);
		}
		/* Only the first packet that can carry them gets captions in this stream. */
		pthread_mutex_lock(&output->caption_mutex);
		// Empties the queue whether or not the packet took the pairs, so each round starts with
		// just the two pushed for it.
		circular_buffer_pop_front(&output->caption_data, nullptr,
					  output->caption_data.size);
		pthread_mutex_unlock(&output->caption_mutex);
		// Later packets that also received captions are swapped back to the plain original,
		// leaving one captioned picture in the stream to look for after decoding.
		if (captioned_pts != packet.pts) {
			zub_encoder_packet_release(&copy);
			zub_encoder_packet_ref(&copy, &packet);
		}
		stream.push_back(copy);
	}
	ASSERT_GE(captioned_pts, 0) << "x264 made no disposable frame";

	const auto frames = decode_captions(stream);
	ASSERT_EQ(frames.size(), 12u);
	for (const auto &frame : frames) {
		SCOPED_TRACE("frame pts " + std::to_string(frame.first));
		if (frame.first == captioned_pts)
			EXPECT_EQ(frame.second,
				  (std::vector<uint8_t>{
				      0xfc, (uint8_t)(words[0] >> 8), (uint8_t)words[0], 0xfc,
				      (uint8_t)(words[1] >> 8), (uint8_t)words[1]}));
		else
			EXPECT_TRUE(frame.second.empty());
	}
	// The stream holds its own references, separate from those released by x264's destructor.
	for (auto &p : stream)
		zub_encoder_packet_release(&p);
}

/* ---------------------------------------------------------------------------------------
 * Recording */

TEST_F(CaptionTest, ARecordingWithCaptionsIsSeenAsCarryingThem)
{
	open_video(160, 96, 30);
	open_audio();
	char path[] = "/tmp/tavi-captions-XXXXXX.flv";
	// The 4 is the length of the ".flv" suffix, which mkstemps leaves alone while filling in the X
	// characters before it.
	const int fd = mkstemps(path, 4);
	ASSERT_GE(fd, 0);
	close(fd);

	const FlvRecording recording = flv_recording(path);
	zub_output_t *output = recording.output;
	zub_encoder_t *video = recording.video;
	zub_encoder_t *audio = recording.audio;
	ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);

	/* Frames on the real clock, since the audio thread stamps its blocks with it. */
	const uint64_t interval = 1000000000ULL / 30;
	const uint64_t start = os_gettime_ns();
	for (int i = 0; i < 45; i++) {
		const uint64_t ts = start + (uint64_t)i * interval;
		os_sleepto_ns(ts);
		// A new text every ten frames, about 333 ms apart, which is longer than the 0.2 s given to
		// the one before.
		if (i % 10 == 0)
			zub_output_output_caption_text2(output, "CAPTIONS ON AIR", 0.2);
		// Luma changes from frame to frame, and 128 in both chroma planes is neutral grey. Those
		// planes have 48 rows, half of the 96.
		push_frames(video_, 1, ts, interval, [i](struct video_frame &frame, int) {
			memset(frame.data[0], (i * 3) & 0xff, frame.linesize[0] * 96);
			memset(frame.data[1], 128, frame.linesize[1] * 48);
			memset(frame.data[2], 128, frame.linesize[2] * 48);
		});
	}
	// Waits 200 ms past the end of the last frame so that the tail can get through the encoders
	// before the stop.
	os_sleepto_ns(start + 45 * interval + 200000000);

	zub_output_stop(output);
	// Stopping is not immediate, so the output and its encoders are released after it reports
	// itself inactive.
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(output); }));
	zub_output_release(output);
	zub_encoder_release(video);
	zub_encoder_release(audio);

	// Counting frames makes ffprobe decode the whole video stream, rather than rely on the headers
	// and the first packets.
	peer::Result probe = peer::run({"ffprobe", "-v", "error", "-count_frames",
					"-select_streams", "v", "-show_streams", path},
				       20000);
	// Removed before the assertions, so a failing check does not leave the file behind.
	unlink(path);
	ASSERT_TRUE(probe.started);
	ASSERT_FALSE(probe.timed_out);
	EXPECT_EQ(probe.exit_status, 0);
	EXPECT_NE(probe.output.find("closed_captions=1"), std::string::npos) << probe.output;
}
