/* ffmpeg runs for the playback tests and the recording player. */
#include "fixture.h"

#include "util/platform.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fixture
{

static std::string dir()
{
	static const std::string d = [] {
		char buf[4096];
		std::string base = getcwd(buf, sizeof(buf)) ? buf : ".";
		std::string p = base + "/media-playback-fixtures";
		mkdir(p.c_str(), 0755);
		return p;
	}();
	return d;
}

static bool spawn(const std::vector<std::string> &args, const std::string &out_file)
{
	std::vector<std::string> copy = args;
	std::vector<char *> argv;
	for (std::string &a : copy)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid = 0;
	int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		return false;
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return false;
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run(const std::vector<std::string> &args)
{
	return spawn(args, "/dev/null");
}

std::string read_file(const std::string &path)
{
	std::string text;
	if (FILE *f = fopen(path.c_str(), "rb")) {
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
			text.append(buf, n);
		fclose(f);
	}
	return text;
}

std::string write_file(const std::string &name, const std::string &bytes)
{
	std::string path = dir() + "/" + name;
	std::string tmp = dir() + "/part-" + std::to_string(getpid()) + "-" + name;
	FILE *f = fopen(tmp.c_str(), "wb");
	if (!f)
		return "";
	bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	ok = fclose(f) == 0 && ok;
	if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
		unlink(tmp.c_str());
		return "";
	}
	return path;
}

std::string capture(const std::vector<std::string> &args)
{
	std::string out = dir() + "/capture-" + std::to_string(getpid()) + ".txt";
	bool ok = spawn(args, out);
	std::string text = read_file(out);
	unlink(out.c_str());
	return ok ? text : "";
}

bool has_encoder(const std::string &name)
{
	std::string text = capture({"ffmpeg", "-hide_banner", "-encoders"});
	return text.find(" " + name + " ") != std::string::npos;
}

std::string make(const std::string &name, const std::vector<std::string> &args)
{
	std::string path = dir() + "/" + name;
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
		return path;
	std::string ext = name.substr(name.rfind('.'));
	std::string tmp = dir() + "/part-" + std::to_string(getpid()) + "-" + name;
	std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
	argv.insert(argv.end(), args.begin(), args.end());
	argv.push_back(tmp);
	if (!run(argv) || rename(tmp.c_str(), path.c_str()) != 0) {
		unlink(tmp.c_str());
		return "";
	}
	return path;
}

std::string counter_video(const std::string &size, double seconds)
{
	char duration[32];
	snprintf(duration, sizeof(duration), "%g", seconds);
	return "color=c=black:s=" + size + ":r=10:d=" + duration +
	       ",format=yuv444p,geq=lum='mod(N*20\\,240)+10':cb=128:cr=128";
}

} // namespace fixture

namespace
{

int pixel(const struct zub_source_frame *f, uint32_t x, uint32_t y)
{
	const uint8_t *row0 = f->data[0] + (size_t)y * f->linesize[0];
	switch (f->format) {
	case VIDEO_FORMAT_I420:
	case VIDEO_FORMAT_NV12:
	case VIDEO_FORMAT_I444:
	case VIDEO_FORMAT_I422:
	case VIDEO_FORMAT_I40A:
	case VIDEO_FORMAT_I42A:
	case VIDEO_FORMAT_YUVA:
		return row0[x];
	case VIDEO_FORMAT_I010:
		return (row0[2 * x] | row0[2 * x + 1] << 8) >> 2;
	case VIDEO_FORMAT_P010:
		return row0[2 * x + 1];
	case VIDEO_FORMAT_YUY2:
		return row0[2 * x];
	case VIDEO_FORMAT_UYVY:
		return row0[2 * x + 1];
	case VIDEO_FORMAT_RGBA:
	case VIDEO_FORMAT_BGRA:
	case VIDEO_FORMAT_BGRX:
		return row0[4 * x + 1];
	default:
		return -1;
	}
}

} // namespace

Player::Player() : options(), media()
{
	options.opaque = this;
	options.video_cb = on_video;
	options.preload_cb = on_preload;
	options.seek_cb = on_seek;
	options.audio_cb = on_audio;
	options.stop_cb = on_stop;
	options.speed = 100;
	options.is_local_file = true;
}

Player::~Player()
{
	close();
}

bool Player::open(const std::string &path)
{
	options.path = path.c_str();
	return mp_media_open(&media, &options);
}

void Player::close()
{
	mp_media_close(&media);
}

bool Player::wait(const std::function<bool()> &pred, int seconds)
{
	std::unique_lock<std::mutex> l(lock);
	return changed.wait_for(l, std::chrono::seconds(seconds), pred);
}

std::vector<SeenFrame> Player::videos()
{
	std::lock_guard<std::mutex> l(lock);
	return video;
}

std::vector<SeenAudio> Player::audios()
{
	std::lock_guard<std::mutex> l(lock);
	return audio;
}

void Player::record(std::vector<SeenFrame> &list, const struct zub_source_frame *f)
{
	SeenFrame s = {};
	s.timestamp = f->timestamp;
	s.format = f->format;
	s.width = f->width;
	s.height = f->height;
	memcpy(s.linesize, f->linesize, sizeof(s.linesize));
	for (int i = 0; i < MAX_AV_PLANES; i++)
		s.planes += f->data[i] != nullptr;
	s.full_range = f->full_range;
	s.flip = f->flip;
	s.flags = f->flags;
	s.trc = f->trc;
	memcpy(s.color_matrix, f->color_matrix, sizeof(s.color_matrix));
	memcpy(s.range_min, f->color_range_min, sizeof(s.range_min));
	memcpy(s.range_max, f->color_range_max, sizeof(s.range_max));
	s.luma = pixel(f, f->width / 2, f->height / 2);
	s.corner = pixel(f, f->width - 1, f->height - 1);
	s.received_ns = os_gettime_ns();
	std::lock_guard<std::mutex> l(lock);
	list.push_back(s);
	changed.notify_all();
}

void Player::on_video(void *opaque, struct zub_source_frame *frame)
{
	Player *p = (Player *)opaque;
	p->record(p->video, frame);
}

void Player::on_preload(void *opaque, struct zub_source_frame *frame)
{
	Player *p = (Player *)opaque;
	p->record(p->preload, frame);
}

void Player::on_seek(void *opaque, struct zub_source_frame *frame)
{
	Player *p = (Player *)opaque;
	p->record(p->seek, frame);
}

void Player::on_audio(void *opaque, struct zub_source_audio *a)
{
	Player *p = (Player *)opaque;
	SeenAudio s = {a->timestamp, a->frames, a->samples_per_sec, a->format, a->speakers};
	std::lock_guard<std::mutex> l(p->lock);
	p->audio.push_back(s);
	p->changed.notify_all();
}

void Player::on_stop(void *opaque)
{
	Player *p = (Player *)opaque;
	std::lock_guard<std::mutex> l(p->lock);
	p->stops++;
	p->changed.notify_all();
}

std::vector<int> frame_numbers(const std::vector<SeenFrame> &frames)
{
	std::vector<int> numbers;
	for (const SeenFrame &f : frames)
		numbers.push_back(f.luma / 20);
	return numbers;
}
