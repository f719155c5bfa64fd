// Real peer: the record probe writes an FLV file through the core, x264, AAC and
// "flv_output"; ffprobe reads it back, and the file's own metadata is checked against
// its tags.
#include "stream-outputs-test.h"
#include "peer-process.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{

struct ProbeRun {
	int frames = -1;
	int code = 1;
	bool ok = false;
};

ProbeRun run_probe(const char *path, int seconds, int fail_at)
{
	ProbeRun run;
	const peer::Result r = peer::run(
	    {TEST_RECORD_PROBE, path, std::to_string(seconds), std::to_string(fail_at)}, 60000);
	const size_t at = r.output.find("record-probe: ");
	if (at != std::string::npos)
		sscanf(r.output.c_str() + at, "record-probe: frames %d stop %d", &run.frames,
		       &run.code);
	run.ok = r.ok();
	return run;
}

std::vector<std::string> ffprobe_lines(std::vector<std::string> args)
{
	args.insert(args.begin(), {"ffprobe", "-v", "error"});
	const peer::Result r = peer::run(args, 60000);
	EXPECT_EQ(r.exit_status, 0);
	std::vector<std::string> lines;
	std::istringstream in(r.output);
	for (std::string line; std::getline(in, line);)
		if (!line.empty())
			lines.push_back(line);
	return lines;
}

double entry(const std::vector<std::pair<std::string, double>> &entries, const char *name)
{
	for (const auto &e : entries)
		if (e.first == name)
			return e.second;
	return -1;
}

/* The file's metadata holds its size and, as duration, the decode time of the last packet
 * written: never past the latest tag (tags are stamped from the first video packet's
 * time, a few frames before the first picture with B-frames). */
void expect_metadata_matches(const char *path)
{
	const std::vector<uint8_t> file = read_file(path);
	const auto tags = parse_tags(file);
	ASSERT_GT(tags.size(), 3u);
	const auto entries = meta_entries(tags[0].data);
	ASSERT_EQ(entries.size(), 20u);
	EXPECT_EQ(entry(entries, "fileSize"), (double)file.size());
	int32_t last = 0;
	for (const FlvTag &t : tags)
		last = std::max(last, t.time);
	EXPECT_LE(entry(entries, "duration"), last / 1000.0 + 0.2);
	EXPECT_GT(entry(entries, "duration"), 0.0);
}

} // namespace

TEST(RecordProbe, ThreeSecondsOfH264AndAacThatFfprobeReads)
{
	TempPath path(".flv");
	const ProbeRun run = run_probe(path.c_str(), 3, 0);
	ASSERT_TRUE(run.ok);
	EXPECT_EQ(run.frames, 90);
	EXPECT_EQ(run.code, ZUB_OUTPUT_SUCCESS);

	const auto streams =
	    ffprobe_lines({"-show_entries", "stream=codec_type,codec_name,width,height,sample_rate",
			   "-of", "csv=p=0", path.c_str()});
	EXPECT_NE(std::find(streams.begin(), streams.end(), "h264,video,1280,720"), streams.end());
	EXPECT_NE(std::find(streams.begin(), streams.end(), "aac,audio,48000"), streams.end());

	/* Every picture pushed before the stop is in the file, a keyframe every 30. */
	const auto packets = ffprobe_lines({"-select_streams", "v", "-show_entries", "packet=flags",
					    "-of", "csv=p=0", path.c_str()});
	ASSERT_GE(packets.size(), 90u);
	for (size_t i = 0; i < packets.size(); i++)
		EXPECT_EQ(packets[i][0] == 'K', i % 30 == 0) << "packet " << i;
	const auto decoded =
	    ffprobe_lines({"-count_frames", "-select_streams", "v", "-show_entries",
			   "stream=nb_read_frames", "-of", "csv=p=0", path.c_str()});
	ASSERT_EQ(decoded.size(), 1u);
	EXPECT_EQ(std::stoul(decoded[0]), packets.size());

	expect_metadata_matches(path.c_str());
	const auto entries = meta_entries(parse_tags(read_file(path.c_str()))[0].data);
	EXPECT_GE(entry(entries, "duration"), 2.5);
	EXPECT_EQ(entry(entries, "videodatarate"), 2500);
	EXPECT_EQ(entry(entries, "audiodatarate"), 160);
}

TEST(RecordProbe, EncoderFailureMidFileLeavesAFinishedFile)
{
	TempPath path(".flv");
	const ProbeRun run = run_probe(path.c_str(), 3, 45);
	ASSERT_TRUE(run.ok);
	EXPECT_EQ(run.code, ZUB_OUTPUT_ENCODE_ERROR);

	const auto streams = ffprobe_lines(
	    {"-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0", path.c_str()});
	EXPECT_NE(std::find(streams.begin(), streams.end(), "h264,video"), streams.end());
	EXPECT_NE(std::find(streams.begin(), streams.end(), "aac,audio"), streams.end());
	expect_metadata_matches(path.c_str());
}
