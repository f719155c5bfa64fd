/* The shared fixture of the video filter tests. */
#include "filter-test.h"
#include "test-picture-source.h"

#include "peer-process.h"
#include "zub-internal.h"
#include "graphics/graphics.h"
#include "graphics/effect.h"
#include "util/bmem.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace
{

// Runs a real core for each test and keeps it under the test's control. SetUp makes a scratch
// directory, starts the core, loads the filter module and registers two test source types;
// start_video() then starts the video and takes the core's source list lock, which is held until
// TearDown. Tests build sources and filters, tick and render them, and can have ffmpeg make
// pictures, which pass through files in the scratch directory. TearDown undoes this in order:
// sources, lock, core, files.
const char *test_async_name(void *)
{
	return "test async";
}

void *test_async_create(zub_data_t *, zub_source_t *)
{
	return bzalloc(1);
}

struct zub_source_info make_async_info()
{
	struct zub_source_info info = {};
	info.id = "vf_test_async";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO;
	info.get_name = test_async_name;
	info.create = test_async_create;
	info.destroy = bfree;
	return info;
}

const struct zub_source_info async_info = make_async_info();

std::vector<uint8_t> read_file(const std::string &path)
{
	// A file that cannot be opened gives an empty vector, which the callers' size checks then
	// catch.
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

double psnr_rgb(const Picture &a, const Picture &b)
{
	EXPECT_EQ(a.cx, b.cx);
	EXPECT_EQ(a.cy, b.cy);
	if (a.rgba.size() != b.rgba.size() || a.rgba.empty())
		return 0.0;
	double sum = 0.0;
	size_t n = 0;
	for (size_t i = 0; i < a.rgba.size(); i++) {
		if (i % 4 == 3)
			continue;
		const double d = (double)a.rgba[i] - (double)b.rgba[i];
		sum += d * d;
		n++;
	}
	if (sum == 0.0)
		return 99.0;
	// A difference of 1 in every channel gives a mean of 1 and so 48.1 dB; a sum of zero has
	// returned above, as it would divide by zero here.
	return 10.0 * log10(255.0 * 255.0 / (sum / (double)n));
}

void FilterTest::SetUp()
{
	// mkdtemp writes the chosen name into this array, so it cannot be a string literal.
	char tmpl[] = "/tmp/tavi-vfilters-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir = tmpl;
	unsetenv("DISPLAY");
	zub_add_data_path(TAVI_CORE_DATA_DIR);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	ASSERT_EQ(zub_open_module(&module, AV_FILTERS_MODULE, AV_FILTERS_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
	register_test_picture_source();
	zub_register_source(&async_info);
}

void FilterTest::TearDown()
{
	for (zub_source_t *source : sources)
		zub_source_release(source);
	sources.clear();
	// The core's video thread may be waiting on this lock, so it is given back before the
	// shutdown.
	if (holding_ticks)
		pthread_mutex_unlock(&zub->data.sources_mutex);
	holding_ticks = false;
	// TearDown also runs after SetUp has failed, when the core may not be up.
	if (zub_initialized())
		zub_shutdown();
	zub_remove_data_path(TAVI_CORE_DATA_DIR);
	std::filesystem::remove_all(dir);
}

bool FilterTest::start_video(uint32_t cx, uint32_t cy, uint32_t fps)
{
	const int result = reset_rgba_video(TAVI_GFX_OPENGL_MODULE, cx, cy, fps);
	EXPECT_EQ(result, ZUB_VIDEO_SUCCESS);
	/* The tests tick and draw by themselves, a known number of times: the core's own
	 * ticks of every source wait on the list's lock meanwhile. */
	if (result == ZUB_VIDEO_SUCCESS && !holding_ticks) {
		// The flag keeps a second call from locking again, as TearDown unlocks only once.
		pthread_mutex_lock(&zub->data.sources_mutex);
		holding_ticks = true;
	}
	return result == ZUB_VIDEO_SUCCESS;
}

zub_source_t *FilterTest::picture_source(uint32_t cx, uint32_t cy, const Picture &picture)
{
	Settings settings("{\"cx\": " + std::to_string(cx) + ", \"cy\": " + std::to_string(cy) +
			  "}");
	zub_source_t *source = zub_source_create_private("vf_test_picture", "picture", settings);
	EXPECT_NE(source, nullptr);
	if (!source)
		return nullptr;
	// The fixture holds the reference from now on and drops it in TearDown; the caller must not
	// release it.
	sources.push_back(source);
	if (!picture.rgba.empty())
		set_picture(source, picture);
	return source;
}

void FilterTest::set_picture(zub_source_t *source, const Picture &picture)
{
	test_picture_set(source, picture.cx, picture.cy, picture.rgba.data());
}

zub_source_t *FilterTest::async_source()
{
	zub_source_t *source = zub_source_create_private("vf_test_async", "async", nullptr);
	EXPECT_NE(source, nullptr);
	if (source)
		sources.push_back(source);
	return source;
}

zub_source_t *FilterTest::add_filter(zub_source_t *source, const char *id, const std::string &json)
{
	Settings settings(json);
	zub_source_t *filter = zub_source_create_private(id, id, settings);
	EXPECT_NE(filter, nullptr) << id;
	if (!filter)
		return nullptr;
	EXPECT_NE(zub_obj_get_data(filter), nullptr) << id;
	zub_source_filter_add(source, filter);
	// The chain keeps the filter alive after this, so the returned pointer is good only while the
	// filter stays attached.
	zub_source_release(filter);
	return filter;
}

void FilterTest::tick(zub_source_t *source, float seconds)
{
	/* The core ticks every source on its own; a filter is one too. */
	std::vector<zub_source_t *> chain = {source};
	// Collects the chain first, so that nothing is ticked inside the enumeration.
	zub_source_enum_filters(
	    source,
	    [](zub_source_t *, zub_source_t *child, void *param) {
		    static_cast<std::vector<zub_source_t *> *>(param)->push_back(child);
	    },
	    &chain);
	zub_enter_graphics();
	for (zub_source_t *s : chain)
		zub_source_video_tick(s, seconds);
	zub_leave_graphics();
}

Picture FilterTest::render(zub_source_t *source, uint32_t cx, uint32_t cy)
{
	struct vec4 clear;
	vec4_zero(&clear);
	return read_back_picture(source, cx, cy, clear);
}

Picture FilterTest::make_picture(const std::string &graph, uint32_t cx, uint32_t cy)
{
	const std::string out = path("picture.rgba");
	peer::Result r =
	    peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", graph,
		       "-frames:v", "1", "-pix_fmt", "rgba", "-f", "rawvideo", out});
	EXPECT_TRUE(r.ok()) << graph;
	Picture picture;
	picture.rgba = read_file(out);
	// ffmpeg is not told cx and cy: the graph has to yield that size, for 64 x 36 exactly 9216
	// bytes.
	EXPECT_EQ(picture.rgba.size(), (size_t)cx * cy * 4) << graph;
	picture.cx = cx;
	picture.cy = cy;
	return picture;
}

Picture FilterTest::ffmpeg_filter(const Picture &in, const std::string &vf, uint32_t out_cx,
				  uint32_t out_cy)
{
	const std::string in_path = path("in.rgba");
	const std::string out_path = path("out.rgba");
	{
		// The end of this block closes the file, so all of it is written before ffmpeg starts
		// reading.
		std::ofstream f(in_path, std::ios::binary);
		f.write(reinterpret_cast<const char *>(in.rgba.data()),
			(std::streamsize)in.rgba.size());
	}
	// Raw video has no header, so ffmpeg must be told the input size.
	const std::string size = std::to_string(in.cx) + "x" + std::to_string(in.cy);
	peer::Result r = peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "rawvideo",
				    "-pix_fmt", "rgba", "-s", size, "-i", in_path, "-vf", vf,
				    "-pix_fmt", "rgba", "-f", "rawvideo", out_path});
	EXPECT_TRUE(r.ok()) << vf;
	Picture out;
	out.rgba = read_file(out_path);
	EXPECT_EQ(out.rgba.size(), (size_t)out_cx * out_cy * 4) << vf;
	out.cx = out_cx;
	out.cy = out_cy;
	return out;
}
