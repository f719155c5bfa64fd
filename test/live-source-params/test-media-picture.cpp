/* The still picture of a media file through a private "ffmpeg_source": clips made with
 * ffmpeg, the BMPs and durations checked with ffprobe. */
#include "params-fixture.h"
#include "peer-process.h"

#include "source-params.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The clips are made once, shared by the tests of this suite and only read by them. The output
// folder is a plain member, and since each test gets a new fixture object, files_left counts what
// that test alone left behind.
class MediaPicture : public ParamsTest
{
      protected:
	// A pointer, so that the folder is made in the suite's setup and removed in its teardown, not
	// when the program starts and ends.
	static TempDir *clips;

	static std::string clip(const char *name) { return clips->path + "/" + name; }

	// The order of the arguments matters: ffmpeg applies options to the file named after them, so
	// the input options come first, then the codec options, then the output path.
	static bool make(const std::vector<std::string> &input,
			 const std::vector<std::string> &codec, const char *name)
	{
		std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
		args.insert(args.end(), input.begin(), input.end());
		args.insert(args.end(), codec.begin(), codec.end());
		args.push_back(clip(name));
		return peer::run(args).ok();
	}

	static void SetUpTestSuite()
	{
		clips = new TempDir;
		const std::vector<std::string> picture = {
		    "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2"};
		ASSERT_TRUE(make(picture, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, "h264.mp4"));
		ASSERT_TRUE(make({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2"},
				 {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"},
				 "vp9.webm"));
		ASSERT_TRUE(make({"-f", "lavfi", "-i", "sine=frequency=440:duration=1"},
				 {"-c:a", "libmp3lame"}, "tone.mp3"));
		// A single picture 16400 pixels wide, which GetMediaPicture has to refuse.
		ASSERT_TRUE(make({"-f", "lavfi", "-i", "color=c=red:size=16400x2"},
				 {"-frames:v", "1"}, "wide.png"));

		/* The first half of the MP4: its index comes last, so nothing can be decoded. */
		std::ifstream whole(clip("h264.mp4"), std::ios::binary);
		std::vector<char> bytes((std::istreambuf_iterator<char>(whole)), {});
		// The stream is a temporary, so the file is flushed and closed at the end of this
		// statement, before any test opens it.
		std::ofstream(clip("truncated.mp4"), std::ios::binary)
		    .write(bytes.data(), std::streamsize(bytes.size() / 2));
	}

	static void TearDownTestSuite()
	{
		delete clips;
		clips = nullptr;
	}

	TempDir out;

	/* ffprobe's values of entries for path, comma separated. */
	static std::string probe(const std::string &path, const char *entries)
	{
		peer::Result r = peer::run(
		    {"ffprobe", "-v", "error", "-of", "csv=p=0", "-show_entries", entries, path});
		// The csv output ends in a newline and may have a comma before it. Both are cut off so
		// that the values can be compared as they are.
		while (!r.output.empty() && (r.output.back() == '\n' || r.output.back() == ','))
			r.output.pop_back();
		// A failed run gives an empty string, which matches none of the expected values.
		return r.ok() ? r.output : "";
	}

	/* Files left in the output folder. */
	size_t files_left() const
	{
		// Entries directly in the folder are counted, whatever their names, so a leftover
		// temporary file would show up too.
		return size_t(
		    std::distance(fs::directory_iterator(out.path), fs::directory_iterator()));
	}
};

TempDir *MediaPicture::clips = nullptr;

TEST_F(MediaPicture, VideoClipsGiveABitmapAtTheirSizeAndTheirDuration)
{
	// The last row starts at 5000 ms in a clip of two seconds: a start past the end still has to
	// give a picture and the right duration.
	struct Case {
		const char *clip;
		int64_t start_ms;
		const char *size;
	} cases[] = {
	    {"h264.mp4", 0, "320,240"},
	    {"h264.mp4", 1000, "320,240"},
	    {"vp9.webm", 0, "176,144"},
	    {"vp9.webm", 5000, "176,144"},
	};
	// One frame at 25 frames a second lasts 1000 / 25 = 40 ms, which is how far the duration may
	// be from ffprobe's value.
	const int64_t frame_ms = 40;
	for (const Case &c : cases) {
		const std::string bmp = out.path + "/thumb.bmp";
		int64_t duration = -1;
		ASSERT_TRUE(GetMediaPicture(clip(c.clip), bmp, c.start_ms, duration)) << c.clip;
		EXPECT_EQ(probe(bmp, "stream=codec_name,width,height"),
			  std::string("bmp,") + c.size);
		EXPECT_EQ(probe(bmp, "stream=pix_fmt"), "bgr24");
		const double probed = std::atof(probe(clip(c.clip), "format=duration").c_str());
		EXPECT_NEAR(double(duration), probed * 1000.0, double(frame_ms)) << c.clip;
		EXPECT_EQ(files_left(), 1u);
		// The next turn uses the same path. A bitmap left here could pass for that turn's result.
		fs::remove(bmp);
	}
}

TEST_F(MediaPicture, PictureAfterTheStartDiffersFromTheFirst)
{
	const std::string first = out.path + "/first.bmp", later = out.path + "/later.bmp";
	int64_t duration = 0;
	ASSERT_TRUE(GetMediaPicture(clip("h264.mp4"), first, 0, duration));
	ASSERT_TRUE(GetMediaPicture(clip("h264.mp4"), later, 1500, duration));
	std::ifstream a(first, std::ios::binary), b(later, std::ios::binary);
	const std::string bytes_a((std::istreambuf_iterator<char>(a)), {});
	const std::string bytes_b((std::istreambuf_iterator<char>(b)), {});
	// Equal sizes mean the same dimensions and format, so the difference checked next lies in the
	// picture itself.
	EXPECT_EQ(bytes_a.size(), bytes_b.size());
	EXPECT_NE(bytes_a, bytes_b);
}

TEST_F(MediaPicture, NoPictureMeansFalseNoDurationAndNoFile)
{
	// The first four inputs give no usable picture: sound only, an undecodable half, no file, and
	// too wide. The last three use a good clip and fail on the output path: a wrong extension, a
	// folder that does not exist, and an empty path.
	struct Case {
		std::string input;
		std::string output;
	} cases[] = {
	    {clip("tone.mp3"), out.path + "/tone.bmp"},
	    {clip("truncated.mp4"), out.path + "/cut.bmp"},
	    {clip("missing.mp4"), out.path + "/missing.bmp"},
	    {clip("wide.png"), out.path + "/wide.bmp"},
	    {clip("h264.mp4"), out.path + "/thumb.png"},
	    {clip("h264.mp4"), out.path + "/no-folder/thumb.bmp"},
	    {clip("h264.mp4"), ""},
	};
	for (const Case &c : cases) {
		// Starting at -1 shows that a failing call sets the duration to 0 itself.
		int64_t duration = -1;
		EXPECT_FALSE(GetMediaPicture(c.input, c.output, 0, duration))
		    << c.input << " " << c.output;
		EXPECT_EQ(duration, 0) << c.input;
		EXPECT_EQ(files_left(), 0u) << c.input << " " << c.output;
	}
}

} // namespace
