/* The muxer-output test fixture: core, scripted encoders, media and the readers of the
 * stand-in program's files. */
#include "mux-test.h"

#include "util/bmem.h"
#include "zub-service.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

/* The module's text lookup, which the static library expects of whoever links it. */
extern "C" const char *ffmpeg_text(const char *key)
{
	// Returning the key itself means texts come out the same whatever the locale, with no
	// translation data to load.
	return key;
}

namespace
{

// The vector owns the bytes that encoder_extra hands out by pointer, so it must stay unchanged
// until encoder_destroy.
struct ScriptedEncoder {
	std::vector<uint8_t> extra;
};

const char *encoder_name(void *)
{
	return "scripted";
}

void *video_create(zub_data_t *, zub_encoder_t *)
{
	return new ScriptedEncoder{{0, 0, 0, 1, 0x67, 0x42}};
}

void *aac_create(zub_data_t *, zub_encoder_t *)
{
	return new ScriptedEncoder{{0x12, 0x10}};
}

void *opus_create(zub_data_t *, zub_encoder_t *)
{
	return new ScriptedEncoder{{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'}};
}

void encoder_destroy(void *data)
{
	delete static_cast<ScriptedEncoder *>(data);
}

bool encoder_encode(void *, struct encoder_frame *, struct encoder_packet *, bool *received)
{
	*received = false;
	// Success with no packet received: the encoder itself never yields a packet, so tests build
	// theirs with make_video and make_audio.
	return true;
}

size_t encoder_frame_size(void *)
{
	return 1024;
}

bool encoder_extra(void *data, uint8_t **extra, size_t *size)
{
	ScriptedEncoder *enc = static_cast<ScriptedEncoder *>(data);
	*extra = enc->extra.data();
	*size = enc->extra.size();
	return true;
}

struct ScriptedService {
	std::string url;
	std::string key;
};

void *service_create(zub_data_t *settings, zub_service_t *)
{
	// Both strings are copied into the object, because set_service releases the settings right
	// after creating the service.
	return new ScriptedService{zub_data_get_string(settings, "server"),
				   zub_data_get_string(settings, "key")};
}

void service_destroy(void *data)
{
	delete static_cast<ScriptedService *>(data);
}

const char *service_url(void *data)
{
	return static_cast<ScriptedService *>(data)->url.c_str();
}

const char *service_key(void *data)
{
	return static_cast<ScriptedService *>(data)->key.c_str();
}

void register_service()
{
	struct zub_service_info info = {};
	info.id = "mux_service";
	// Reused from the encoders: it ignores its argument, so the differing object type behind the
	// pointer does not matter.
	info.get_name = encoder_name;
	info.create = service_create;
	info.destroy = service_destroy;
	info.get_url = service_url;
	info.get_key = service_key;
	zub_register_service(&info);
}

void register_encoders()
{
	struct zub_encoder_info info = {};
	info.get_name = encoder_name;
	info.destroy = encoder_destroy;
	info.encode = encoder_encode;
	info.get_extra_data = encoder_extra;
	info.get_frame_size = encoder_frame_size;

	info.id = "mux_h264";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.create = video_create;
	zub_register_encoder(&info);

	info.id = "mux_aac";
	info.type = ZUB_ENCODER_AUDIO;
	info.codec = "AAC";
	info.create = aac_create;
	zub_register_encoder(&info);

	// Fields not set again carry over from the AAC registration, among them the audio type;
	// reordering these blocks would change what is registered.
	info.id = "mux_opus";
	info.codec = "opus";
	info.create = opus_create;
	zub_register_encoder(&info);
}

bool silence_input(void *, uint64_t, uint64_t, uint64_t *out_ts, uint32_t, struct audio_mix_data *)
{
	*out_ts = 0;
	return false;
}

// The result of remove is passed on, so a failed removal is non-zero and stops the nftw walk.
int remove_entry(const char *p, const struct stat *, int, struct FTW *)
{
	return remove(p);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file(const std::string &p)
{
	std::ifstream in(p, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The local packet only borrows the caller's bytes, which die soon after the call, so what is
// returned has to be the duplicate. The caller owns one reference, which feed releases.
struct encoder_packet shared_packet(const std::vector<uint8_t> &bytes)
{
	struct encoder_packet local = {};
	local.data = const_cast<uint8_t *>(bytes.data());
	local.size = bytes.size();
	struct encoder_packet packet;
	zub_duplicate_encoder_packet(&packet, &local);
	return packet;
}

} // namespace

struct encoder_packet make_video(int64_t pts, int64_t dts, bool key, int ref_idc, size_t size)
{
	// At least 5 bytes, so that the start code and the header byte below fit even for a smaller
	// requested size.
	std::vector<uint8_t> bytes(std::max<size_t>(size, 5), 0xAB);
	bytes[0] = bytes[1] = bytes[2] = 0;
	bytes[3] = 1;
	// A keyframe with ref_idc 3 gives 3 << 5 | 5 = 0x65; another frame with ref_idc 2 gives 0x41.
	bytes[4] = (uint8_t)((ref_idc << 5) | (key ? 5 : 1));
	struct encoder_packet packet = shared_packet(bytes);
	packet.type = ZUB_ENCODER_VIDEO;
	packet.pts = pts;
	packet.dts = dts;
	packet.tb_num = 1;
	packet.tb_den = 30;
	packet.keyframe = key;
	// Multiplying before dividing keeps the fraction of a second: dts 1 gives 33333, where 1 / 30
	// first would give 0.
	packet.clock_dts_us = dts * 1000000 / 30;
	packet.wall_dts_us = packet.clock_dts_us;
	return packet;
}

struct encoder_packet make_audio(int64_t dts, size_t track, size_t size)
{
	struct encoder_packet packet = shared_packet(std::vector<uint8_t>(size, 0xCD));
	packet.type = ZUB_ENCODER_AUDIO;
	packet.pts = dts;
	packet.dts = dts;
	packet.tb_num = 1;
	packet.tb_den = 48000;
	packet.track_no = track;
	// At 48 kHz, dts 1600 gives 33333, the same time as video frame 1, so audio fed in steps of
	// 1600 keeps pace with video.
	packet.clock_dts_us = dts * 1000000 / 48000;
	packet.wall_dts_us = packet.clock_dts_us;
	return packet;
}

// Headers are recognised by position alone: after each file start the first "tracks" records are
// skipped, whatever their type. The result has at least one list, and a change-file record at the
// very end leaves an empty last one.
std::vector<std::vector<Record>> media_by_file(const Recording &rec, size_t tracks)
{
	std::vector<std::vector<Record>> files(1);
	size_t headers = 0;
	for (const Record &r : rec.records) {
		if (r.type == MUX_PACKET_CHANGE_FILE) {
			files.emplace_back();
			headers = 0;
		} else if (headers < tracks) {
			headers++;
		} else {
			files.back().push_back(r);
		}
	}
	return files;
}

void MuxTest::SetUp()
{
	names_ = profiler_name_store_create();
	ASSERT_TRUE(zub_startup("en-US", nullptr, names_));
	register_encoders();
	register_service();
	zub_register_output(&ffmpeg_muxer_info);
	zub_register_output(&ffmpeg_mpegts_muxer_info);
	zub_register_output(&replay_buffer_info);
	zub_register_output(&ffmpeg_hls_muxer_info);

	char tmpl[] = "/tmp/tavi-mux-test-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir_ = tmpl;
	record_dir_ = dir_ + "/runs";
	mkdir(record_dir_.c_str(), 0700);
	setenv("MUX_RECORD_DIR", record_dir_.c_str(), 1);
	mux_set_program_path(TEST_RECORDER);
}

// Runs in reverse order of use: outputs, services and encoders go before the core shuts down, the
// raw media they were attached to is closed after that, and the name store given to zub_startup is
// freed last.
void MuxTest::TearDown()
{
	for (zub_output_t *output : outputs_)
		zub_output_release(output);
	for (zub_service_t *service : services_)
		zub_service_release(service);
	for (zub_encoder_t *encoder : encoders_)
		zub_encoder_release(encoder);
	zub_shutdown();
	for (video_t *video : videos_)
		video_output_close(video);
	for (audio_t *audio : audios_)
		audio_output_close(audio);
	profiler_name_store_free(names_);
	mux_set_program_path(nullptr);
	mux_set_clock(nullptr);
	// Also clears what a test set and did not unset because a failed assertion ended it early, so
	// that it cannot reach the next test.
	for (const char *name : {"MUX_RECORD_DIR", "MUX_RECORD_LIMIT", "MUX_RECORD_ERROR",
				 "MUX_RECORD_EXIT", "MUX_RECORD_GATE"})
		unsetenv(name);
	// The name is still empty when SetUp stopped before the folder was made. FTW_DEPTH visits
	// contents before their folder, since remove needs it empty; FTW_PHYS does not follow symbolic
	// links.
	if (!dir_.empty())
		nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

zub_output_t *MuxTest::make_output(const char *id, zub_data_t *settings, const Tracks &tracks)
{
	video_t *video = nullptr;
	if (tracks.video) {
		struct video_output_info vi = {};
		vi.name = "mux test video";
		vi.format = VIDEO_FORMAT_I420;
		vi.fps_num = tracks.fps_num;
		vi.fps_den = tracks.fps_den;
		vi.width = 64;
		vi.height = 36;
		vi.cache_size = 2;
		vi.colorspace = (enum video_colorspace)tracks.colorspace;
		vi.range = tracks.range;
		EXPECT_EQ(video_output_open(&video, &vi), VIDEO_OUTPUT_SUCCESS);
		videos_.push_back(video);
	}
	audio_t *audio = nullptr;
	// The number of tracks, used here as a yes or no: all audio encoders share one audio output.
	if (tracks.audio) {
		struct audio_output_info ai = {};
		ai.name = "mux test audio";
		ai.samples_per_sec = 48000;
		ai.format = AUDIO_FORMAT_FLOAT_PLANAR;
		ai.speakers = tracks.speakers;
		ai.input_callback = silence_input;
		EXPECT_EQ(audio_output_open(&audio, &ai), AUDIO_OUTPUT_SUCCESS);
		audios_.push_back(audio);
	}

	zub_output_t *output = zub_output_create(id, "mux test", settings, nullptr);
	outputs_.push_back(output);
	zub_output_set_media(output, video, audio);

	if (tracks.video) {
		zub_data_t *vs = zub_data_create();
		zub_data_set_int(vs, "bitrate", 2500);
		zub_data_set_int(vs, "keyint_sec", tracks.keyint_sec);
		zub_encoder_t *venc = zub_video_encoder_create("mux_h264", "video", vs, nullptr);
		zub_data_release(vs);
		zub_encoder_set_video(venc, video);
		zub_output_set_video_encoder(output, venc);
		encoders_.push_back(venc);
	}
	for (int i = 0; i < tracks.audio; i++) {
		zub_data_t *as = zub_data_create();
		// Each track gets its own bitrate (128, 160, 192 and so on), so tests can tell the tracks
		// apart.
		zub_data_set_int(as, "bitrate", 128 + 32 * i);
		std::string name = tracks.audio_name;
		// A single track keeps the plain name "Track"; two become "Track1" and "Track2".
		if (tracks.audio > 1)
			name += std::to_string(i + 1);
		zub_encoder_t *aenc =
		    zub_audio_encoder_create(tracks.audio_id, name.c_str(), as, (size_t)i, nullptr);
		zub_data_release(as);
		zub_encoder_set_audio(aenc, audio);
		zub_output_set_audio_encoder(output, aenc, (size_t)i);
		encoders_.push_back(aenc);
	}
	EXPECT_TRUE(zub_output_initialize_encoders(output, tracks.video ? 0 : ZUB_OUTPUT_AUDIO));
	return output;
}

void MuxTest::set_service(zub_output_t *output, const char *url, const char *key)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "server", url);
	zub_data_set_string(settings, "key", key);
	zub_service_t *service =
	    zub_service_create("mux_service", "mux service", settings, nullptr);
	zub_data_release(settings);
	services_.push_back(service);
	zub_output_set_service(output, service);
}

void MuxTest::clear_recordings()
{
	// The walk removes the folder itself too, so it must be made again before the next run writes
	// there.
	nftw(record_dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	mkdir(record_dir_.c_str(), 0700);
}

std::vector<Recording> MuxTest::recordings()
{
	struct Run {
		std::string base;
		struct timespec made;
	};
	std::vector<Run> runs;
	if (DIR *d = opendir(record_dir_.c_str())) {
		while (struct dirent *e = readdir(d)) {
			std::string name = e->d_name;
			const std::string suffix = ".args";
			if (name.size() <= suffix.size() ||
			    name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
				continue;
			struct stat st;
			const std::string full = record_dir_ + "/" + name;
			stat(full.c_str(), &st);
			runs.push_back({full.substr(0, full.size() - suffix.size()), st.st_mtim});
		}
		closedir(d);
	}
	std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
		return a.made.tv_sec != b.made.tv_sec ? a.made.tv_sec < b.made.tv_sec
						      : a.made.tv_nsec < b.made.tv_nsec;
	});

	std::vector<Recording> out;
	for (const Run &run : runs) {
		Recording rec;
		const std::vector<uint8_t> args = read_file(run.base + ".args");
		size_t start = 0;
		for (size_t i = 0; i < args.size(); i++) {
			if (args[i] == 0) {
				// Only the program name starts at 0, so this leaves out argv[0]. Empty arguments
				// are kept: the bytes "p", 0, "a", 0, 0 give "a" and "".
				if (start > 0)
					rec.args.emplace_back(args.begin() + start,
							      args.begin() + i);
				start = i + 1;
			}
		}
		const std::vector<uint8_t> in = read_file(run.base + ".in");
		size_t pos = 0;
		if (in.size() >= 4) {
			uint32_t key_size;
			memcpy(&key_size, in.data(), 4);
			// The size is capped at what was read. With a read limit of 4 and a one-byte key, only
			// the size arrives, so the key is empty and pos is 4.
			pos = 4 + std::min<size_t>(key_size, in.size() - 4);
			rec.key.assign(in.begin() + 4, in.begin() + pos);
		}
		rec.raw.assign(in.begin() + pos, in.end());
		// A partial record header at the end is dropped, whereas a record whose payload was cut
		// short is kept with the bytes that arrived.
		while (pos + sizeof(mux_packet_record) <= in.size()) {
			mux_packet_record r;
			memcpy(&r, in.data() + pos, sizeof(r));
			pos += sizeof(r);
			Record record;
			record.pts = r.pts;
			record.dts = r.dts;
			record.index = r.index;
			record.type = r.type;
			record.keyframe = r.keyframe != 0;
			const size_t n = std::min<size_t>(r.size, in.size() - pos);
			record.payload.assign(in.begin() + pos, in.begin() + pos + n);
			pos += n;
			rec.records.push_back(record);
		}
		out.push_back(rec);
	}
	return out;
}

void MuxTest::feed(void (*handler)(void *, struct encoder_packet *),
		   struct ffmpeg_mux_instance *stream, struct encoder_packet &packet)
{
	// The packet must not be used after this call, and a handler that queues it needs a reference
	// of its own.
	handler(stream, &packet);
	zub_encoder_packet_release(&packet);
}
