/* The shared pieces of the output handler and RTMP pusher tests. */
#include "push-core-fixture.h"

#include "models/profile-defaults.h"
#include "scene-add-source.h"

#include <zub.h>
#include <graphics/vec2.h>
#include <zub-encoder.h>

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>

// Runs one core per test program and gives the push tests scripted ends to work against.
// StartPushCore brings the core up and registers a service that answers from its settings and an
// output that captures but discards its packets, with its byte count read from this variable.
// Tests build services with MakeService and read results back through the settings helpers.
// Notifications from the owner and the pusher handler are turned into text and put in an
// EventList, whose mutex lets a test wait for events that other threads add.
std::atomic<uint64_t> ScriptedTotalBytes{0};

namespace
{

// Null whenever no core is running; StartPushCore tests it to decide whether there is anything to
// do.
HarnessCore *core = nullptr;

/* "tavi_test_service" */
struct TestService {
	std::string server, output_type;
	bool recommend = false;
};

const char *service_name(void *)
{
	return "push test service";
}
// Copies the settings into strings of its own. No update callback is registered, so the answers
// stay as they were at creation.
void *service_create(zub_data_t *settings, zub_service_t *)
{
	TestService *s = new TestService;
	s->server = zub_data_get_string(settings, "server");
	s->output_type = zub_data_get_string(settings, "output_type");
	s->recommend = zub_data_get_bool(settings, "recommend");
	return s;
}
void service_destroy(void *data)
{
	delete static_cast<TestService *>(data);
}
// The pointer belongs to the TestService string, so it is good only until service_destroy.
const char *service_url(void *data)
{
	return static_cast<TestService *>(data)->server.c_str();
}
const char *service_key(void *)
{
	return "test-key";
}
const char *service_output_type(void *data)
{
	TestService *s = static_cast<TestService *>(data);
	// An unset type reads as an empty string and is answered as null, so "no preference" differs
	// from a named output type.
	return s->output_type.empty() ? nullptr : s->output_type.c_str();
}
void service_apply(void *data, zub_data_t *video, zub_data_t *audio)
{
	// Without the flag both settings objects stay untouched, so the caller's own bitrates remain.
	if (!static_cast<TestService *>(data)->recommend)
		return;
	zub_data_set_int(video, "bitrate", 1000);
	zub_data_set_int(audio, "bitrate", 64);
}

/* "tavi_test_stream" */
const char *output_name(void *)
{
	return "push test stream";
}
// The output itself serves as the instance data, which is why start and stop can cast it back and
// destroy has nothing to free.
void *output_create(zub_data_t *, zub_output_t *output)
{
	return output;
}
void output_destroy(void *) {}
bool output_start(void *data)
{
	zub_output_t *output = static_cast<zub_output_t *>(data);
	// The encoders must be initialized before capture begins; if either check fails, start reports
	// false and no capture is begun.
	if (!zub_output_can_begin_data_capture(output, 0) ||
	    !zub_output_initialize_encoders(output, 0))
		return false;
	return zub_output_begin_data_capture(output, 0);
}
void output_stop(void *data, uint64_t)
{
	zub_output_end_data_capture(static_cast<zub_output_t *>(data));
}
// Packets are dropped uncounted, so the reported total moves only when a test stores a new
// ScriptedTotalBytes.
void output_packet(void *, struct encoder_packet *) {}
uint64_t output_bytes(void *)
{
	return ScriptedTotalBytes.load();
}

void register_test_types()
{
	struct zub_service_info service = {};
	service.id = "tavi_test_service";
	service.get_name = service_name;
	service.create = service_create;
	service.destroy = service_destroy;
	service.get_url = service_url;
	service.get_key = service_key;
	service.get_output_type = service_output_type;
	service.apply_encoder_settings = service_apply;
	zub_register_service_s(&service, sizeof(service));

	struct zub_output_info output = {};
	output.id = "tavi_test_stream";
	output.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_MULTI_TRACK;
	output.encoded_video_codecs = "h264";
	output.encoded_audio_codecs = "aac";
	output.get_name = output_name;
	output.create = output_create;
	output.destroy = output_destroy;
	output.start = output_start;
	output.stop = output_stop;
	output.encoded_packet = output_packet;
	output.get_total_bytes = output_bytes;
	zub_register_output_s(&output, sizeof(output));
}

// remove deletes files and empty directories alike. A nonzero result ends the nftw walk at the
// first entry that cannot be deleted.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
	return remove(path);
}

// For example, "onError" with -2 becomes "onError(-2)".
std::string joined(const std::string &name, int a)
{
	return name + "(" + std::to_string(a) + ")";
}

// An empty text keeps its comma: "RtmpStopped", 0 and "" give "RtmpStopped(0,)".
std::string joined(const std::string &name, int a, const std::string &b)
{
	return name + "(" + std::to_string(a) + "," + b + ")";
}

} // namespace

bool StartPushCore(std::string &error, uint32_t width, uint32_t height)
{
	// A later call returns here, so its width and height have no effect while the first core
	// lives.
	if (core)
		return true;
	core = new HarnessCore();
	HarnessCoreConfig config;
	config.run_root = TEST_RUN_TREE;
	config.width = width;
	config.height = height;
	config.modules.push_back("glyph-text");
	if (!core->start(config, error)) {
		// Resetting the pointer lets a later call try again instead of taking the failed core for
		// a running one.
		delete core;
		core = nullptr;
		return false;
	}
	// Registered only once the core has started, so a failed start registers nothing.
	register_test_types();
	return true;
}

void StopPushCore()
{
	// Deleting null does nothing, so this may be called without a started core.
	delete core;
	core = nullptr;
}

zub_scene_t *BuildShowScene()
{
	const std::string data = TAVI_SHOW_DATA;
	zub_scene_t *scene = zub_scene_create("push show");
	zub_data_t *color = zub_data_create();
	zub_data_set_int(color, "color", 0xFF5A3A1E);
	zub_data_set_int(color, "width", 1280);
	zub_data_set_int(color, "height", 720);
	zub_data_t *picture = zub_data_create();
	zub_data_set_string(picture, "file", (data + "/live-show-picture.png").c_str());
	zub_data_t *text = zub_data_create();
	zub_data_t *font = zub_data_create();
	zub_data_set_string(font, "face", "DejaVu Sans");
	zub_data_set_string(font, "style", "Book");
	zub_data_set_int(font, "size", 48);
	zub_data_set_obj(text, "font", font);
	zub_data_release(font);
	zub_data_set_string(text, "text", "Tavicast live show");
	zub_data_t *tone = zub_data_create();
	zub_data_set_bool(tone, "is_local_file", true);
	zub_data_set_string(tone, "local_file", (data + "/live-show-tone.flac").c_str());
	zub_data_set_bool(tone, "looping", true);
	// The chain stops at the first source that cannot be made; the half-built scene is then
	// released and the caller gets null.
	if (!AddSourceToSceneAt(scene, "color_source_v3", "Background", color, 0, 0) ||
	    !AddSourceToSceneAt(scene, "image_source", "Picture", picture, 320, 120) ||
	    !AddSourceToSceneAt(scene, "text_ft2_source", "Title", text, 320, 560) ||
	    !AddSourceToSceneAt(scene, "ffmpeg_source", "Tone", tone, 0, 0)) {
		zub_scene_release(scene);
		return nullptr;
	}
	return scene;
}

TestProfile::TestProfile()
{
	// mkdtemp writes the final name over the X's, so this has to be a writable array rather than a
	// pointer to a literal.
	char tmpl[] = "/tmp/tavi-push-profile-XXXXXX";
	folder_ = mkdtemp(tmpl) ? tmpl : "/tmp";
	recordings_ = folder_ + "/videos";
	// The folder exists before its path goes into the profile defaults as the videos folder.
	mkdir(recordings_.c_str(), 0700);
	config_ = config_create((folder_ + "/basic.ini").c_str());
	ProfileDefaultInputs inputs;
	inputs.screenCX = 1280;
	inputs.screenCY = 720;
	inputs.myVideos = recordings_;
	SetProfileDefaults(config_, inputs);
}

TestProfile::~TestProfile()
{
	// The config is closed before its folder is deleted beneath it.
	config_close(config_);
	// FTW_DEPTH visits contents before their directory, which remove needs because it cannot
	// delete a full one; FTW_PHYS keeps the walk from following symbolic links out of the folder.
	nftw(folder_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void EventList::add(const std::string &event)
{
	std::lock_guard<std::mutex> lock(mutex_);
	events_.push_back(event);
	changed_.notify_all();
}

// Returns a copy made under the lock, so a test can walk it while other threads go on adding.
std::vector<std::string> EventList::events() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return events_;
}

// The whole list is searched, so an event added before the call counts at once; clear first to
// wait for a new occurrence. On timeout the result is false.
bool EventList::wait_for(const std::string &event, int timeout_ms) const
{
	std::unique_lock<std::mutex> lock(mutex_);
	return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
		// A bare name matches with any arguments: "RtmpStopped" has 11 characters, and the first
		// 12 of "RtmpStopped(0,)" equal "RtmpStopped(". "Rtmp" alone does not match it. A full
		// text with arguments must match exactly.
		for (const std::string &e : events_)
			if (e == event || e.compare(0, event.size() + 1, event + "(") == 0)
				return true;
		return false;
	});
}

void EventList::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	events_.clear();
}

void TestOwner::onRtmpDelayStarting(int sec)
{
	events.add(joined("RtmpDelayStarting", sec));
}
void TestOwner::onRtmpDelayStopping(int sec)
{
	events.add(joined("RtmpDelayStopping", sec));
}
void TestOwner::onRtmpStopped(int code, QString error)
{
	events.add(joined("RtmpStopped", code, error.toStdString()));
}
void TestOwner::onRecordStopped(int code, QString error)
{
	events.add(joined("RecordStopped", code, error.toStdString()));
}

// Only the code is recorded; the message is dropped.
void TestPusherHandler::onError(int err, const char *)
{
	events.add(joined("onError", err));
}
void TestPusherHandler::RtmpEncodeError(std::string message)
{
	events.add("RtmpEncodeError(" + message + ")");
}
void TestPusherHandler::RtmpPushError(int code, std::string message)
{
	events.add(joined("RtmpPushError", code, message));
}
void TestPusherHandler::RtmpDelayStarting(int sec)
{
	events.add(joined("RtmpDelayStarting", sec));
}
void TestPusherHandler::RtmpDelayStopping(int sec)
{
	events.add(joined("RtmpDelayStopping", sec));
}
void TestPusherHandler::RtmpStopped(int code, std::string error)
{
	events.add(joined("RtmpStopped", code, error));
}
void TestPusherHandler::RecordStopped(int code, std::string error)
{
	events.add(joined("RecordStopped", code, error));
}

// The caller owns the returned reference. With a null output_type the setting stays unset, and the
// test service then answers null for its type. That service also ignores the "key" setting, since
// service_key returns a constant.
zub_service_t *MakeService(const char *id, const std::string &server, const char *output_type,
			   bool recommend)
{
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "server", server.c_str());
	zub_data_set_string(settings, "key", "test-key");
	if (output_type)
		zub_data_set_string(settings, "output_type", output_type);
	zub_data_set_bool(settings, "recommend", recommend);
	zub_service_t *service = zub_service_create(id, "push test", settings, nullptr);
	zub_data_release(settings);
	return service;
}

// The settings come with a reference that must be released after the value is read.
long long EncoderInt(zub_encoder_t *encoder, const char *name)
{
	zub_data_t *settings = zub_encoder_get_settings(encoder);
	const long long value = zub_data_get_int(settings, name);
	zub_data_release(settings);
	return value;
}

std::string EncoderString(zub_encoder_t *encoder, const char *name)
{
	zub_data_t *settings = zub_encoder_get_settings(encoder);
	const char *value = zub_data_get_string(settings, name);
	// Copied before the release, because the text belongs to the settings object and may go with
	// it.
	std::string out = value ? value : "";
	zub_data_release(settings);
	return out;
}

// Works like EncoderString, on an output's settings; a null text becomes an empty string.
std::string OutputString(zub_output_t *output, const char *name)
{
	zub_data_t *settings = zub_output_get_settings(output);
	const char *value = zub_data_get_string(settings, name);
	std::string out = value ? value : "";
	zub_data_release(settings);
	return out;
}
