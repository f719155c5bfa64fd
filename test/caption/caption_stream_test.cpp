/* Captions in a real H.264 stream: the SEI unit made from a text is put in front of every
 * keyframe's first slice of an ffmpeg-made stream, the stream is muxed into MP4 by ffmpeg,
 * and ffprobe and ffmpeg's own caption decoder read it back. */
#include "bitstream/annexb-fixtures.h"
#include "caption/sei-builder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

using annexb::bytes;

namespace
{

/* The SEI NAL unit, with a four-byte start code, that shows the text. */
bytes caption_unit(const std::string &text)
{
	caption_grid grid;
	caption_grid_fill_text(&grid, text.c_str());
	sei_builder list;
	sei_builder_reset(&list);
	sei_builder_from_grid(&list, &grid);
	bytes unit = {0, 0, 0, 1};
	size_t at = unit.size();
	unit.resize(at + sei_builder_size_bound(&list));
	unit.resize(at + sei_builder_write(&list, unit.data() + at));
	sei_builder_clear(&list);
	return unit;
}

/* The stream with the unit ahead of the first slice of every IDR access unit, muxed to MP4;
 * returns the MP4's path ("" on failure). */
std::string captioned_mp4(const std::string &text, const std::string &tag)
{
	std::string source = annexb::make_stream("h264");
	if (source.empty())
		return "";
	bytes stream = annexb::read_file(source);
	bytes sei = caption_unit(text);

	bytes out;
	size_t copied = 0;
	bool in_keyframe = false;
	for (const annexb::unit &u : annexb::scan_units(stream)) {
		int type = stream[u.header] & 0x1F;
		if (type == 9)
			in_keyframe = false;
		if (type == 5 && !in_keyframe) {
			out.insert(out.end(), stream.begin() + long(copied),
				   stream.begin() + long(u.start_code));
			out.insert(out.end(), sei.begin(), sei.end());
			copied = u.start_code;
			in_keyframe = true;
		}
	}
	out.insert(out.end(), stream.begin() + long(copied), stream.end());

	std::string base = annexb::dir() + "/captioned-" + tag + "-" + std::to_string(getpid());
	if (!annexb::write_file(base + ".h264", out))
		return "";
	bool ok = annexb::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
			       base + ".h264", "-c", "copy", base + ".mp4"});
	unlink((base + ".h264").c_str());
	return ok ? base + ".mp4" : "";
}

struct shown_caption {
	std::string text; /* rows joined with \N, override blocks removed */
	int x = -1;       /* left edge of the first row */
};

/* The first caption ffmpeg's CEA-608 decoder finds in the file. */
shown_caption decode_first_caption(const std::string &mp4)
{
	std::string ass;
	shown_caption shown;
	if (!annexb::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
			  "movie=" + mp4 + "[out0+subcc]", "-map", "0:1", "-f", "ass", "-"},
			 &ass))
		return shown;
	/* Dialogue: layer,start,end,style,name,marginL,marginR,marginV,effect,text */
	size_t at = ass.find("Dialogue:");
	if (at == std::string::npos)
		return shown;
	std::string line = ass.substr(at, ass.find('\n', at) - at);
	size_t text_at = at;
	for (int commas = 0, i = 0; i < int(line.size()); i++) {
		if (line[i] == ',' && ++commas == 9) {
			text_at = size_t(i) + 1;
			break;
		}
	}
	line = line.substr(text_at);
	size_t pos = line.find("\\pos(");
	if (pos != std::string::npos)
		shown.x = atoi(line.c_str() + pos + 5);
	/* Override blocks {...} are dropped; \N (a row break) stays. */
	for (size_t i = 0; i < line.size(); i++) {
		if (line[i] == '{') {
			size_t close = line.find('}', i);
			if (close == std::string::npos)
				break;
			i = close;
			continue;
		}
		if (line[i] != '\r')
			shown.text += line[i];
	}
	return shown;
}

class CaptionStream : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		if (!annexb::have_encoder("libx264"))
			GTEST_SKIP() << "ffmpeg has no libx264";
	}
	void TearDown() override
	{
		for (const std::string &f : files)
			unlink(f.c_str());
	}
	std::string make(const std::string &text, const std::string &tag)
	{
		std::string mp4 = captioned_mp4(text, tag);
		if (!mp4.empty())
			files.push_back(mp4);
		return mp4;
	}
	std::vector<std::string> files;
};

} // namespace

/* ffprobe reports the captions once it decodes the frames (-count_frames); from the
 * stream headers alone it cannot know them. */
TEST_F(CaptionStream, FfprobeSeesClosedCaptions)
{
	std::string mp4 = make("HELLO", "probe");
	ASSERT_FALSE(mp4.empty());
	std::string info;
	ASSERT_TRUE(
	    annexb::run({"ffprobe", "-v", "error", "-count_frames", "-show_streams", mp4}, &info));
	EXPECT_NE(std::string::npos, info.find("closed_captions=1")) << info;
}

TEST_F(CaptionStream, DecoderReadsTheTextBack)
{
	struct {
		const char *tag;
		std::string text;
		std::string shown;
	} cases[] = {
	    {"hello", "HELLO", "HELLO"},
	    {"accents", "Año ¿Qué? Ü ½ ♪ ©", "Año ¿Qué? Ü ½ ♪ ©"},
	    {"rows", "TOP\nsecond line here", "TOP\\Nsecond line here"},
	    {"wrap", "a caption line that is too long for one row",
	     "a caption line that is too long\\Nfor one row"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.tag);
		std::string mp4 = make(c.text, c.tag);
		ASSERT_FALSE(mp4.empty());
		EXPECT_EQ(c.shown, decode_first_caption(mp4).text);
	}
}

/* A row that starts further right (its first characters have no caption form) is placed
 * at its column: indent and tab offset put the decoder's cursor there. */
TEST_F(CaptionStream, RowsStartAtTheirColumn)
{
	const std::string euro = "\u20AC";
	auto shown_at = [&](int column) {
		std::string text;
		for (int i = 0; i < column; i++)
			text += euro;
		std::string mp4 = make(text + "AB", "column" + std::to_string(column));
		EXPECT_FALSE(mp4.empty());
		shown_caption shown = decode_first_caption(mp4);
		EXPECT_EQ("AB", shown.text) << "column " << column;
		return shown.x;
	};
	int x0 = shown_at(0), x5 = shown_at(5), x9 = shown_at(9), x30 = shown_at(30);
	ASSERT_GE(x0, 0);
	EXPECT_LT(x0, x5);
	/* Equal steps per column. */
	EXPECT_NEAR(double(x5 - x0) / 5, double(x9 - x0) / 9, 0.5);
	EXPECT_NEAR(double(x5 - x0) / 5, double(x30 - x0) / 30, 0.5);
}
