/* The font cache file: what a scan writes reads back whole, and damaged, outdated or
 * hostile files are refused before anything is allocated from their counts. */
#include "font-index.h"

#include "util/bmem.h"
#include "util/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Round-trips a font index through its file form and tries to make the reader accept bad bytes.
// The tests fill scanned from font files, by hand or by a folder scan, have it written under a
// checksum, and read it back from the file or from bytes in memory. The fixture gives a test its
// own temporary directory and sets the global ft2_lib, which index_file needs, so fonts can be
// indexed only after SetUp has run.
class FontCache : public ::testing::Test
{
      protected:
	fs::path dir;
	font_index_t scanned = {};

	void SetUp() override
	{
		// mkdtemp replaces the X's in place, so the template has to be a writable array and not a
		// pointer to a literal.
		char tmpl[] = "/tmp/tavi-font-cache-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
		ASSERT_EQ(FT_Init_FreeType(&ft2_lib), 0);
	}
	void TearDown() override
	{
		font_index_free(&scanned);
		FT_Done_FreeType(ft2_lib);
		ft2_lib = nullptr;
		fs::remove_all(dir);
	}

	/* The index entries of one real font file. */
	void index_file(const char *path)
	{
		FT_Face face;
		ASSERT_EQ(FT_New_Face(ft2_lib, path, 0, &face), 0) << path;
		font_index_add_face(&scanned, face, path, 0);
		FT_Done_Face(face);
	}

	std::vector<uint8_t> bytes_of(const fs::path &p)
	{
		std::ifstream in(p, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}

	// The output is freed on refusal too, so a refused parse must leave it in a state
	// font_index_free accepts.
	bool parse(const std::vector<uint8_t> &bytes, uint32_t checksum)
	{
		font_index_t out = {};
		bool ok = font_cache_parse(bytes.data(), bytes.size(), checksum, &out);
		font_index_free(&out);
		return ok;
	}
};

void put32(std::vector<uint8_t> &b, uint32_t v)
{
	// Lowest byte first: 77 becomes 4D 00 00 00.
	for (int i = 0; i < 4; i++)
		b.push_back((uint8_t)(v >> (8 * i)));
}

} // namespace

TEST_F(FontCache, WrittenIndexReadsBackWhole)
{
	index_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
	index_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
	ASSERT_GE(scanned.num, 2u);
	/* A bitmap entry with sizes and an absent text travel as well. */
	struct font_index_entry extra = {};
	extra.is_bitmap = true;
	extra.num_sizes = 2;
	// Sizes and path come from the bmem allocator because the entry joins scanned, which TearDown
	// hands to font_index_free.
	extra.sizes = (int *)bmalloc(sizeof(int) * 2);
	extra.sizes[0] = 12;
	extra.sizes[1] = 16;
	extra.path = bstrdup("/fonts/fixed.pcf");
	extra.index = 3;
	da_push_back(scanned, &extra);

	std::string cache = (dir / "font_data.bin").string();
	font_cache_save(cache.c_str(), 0x1234abcd, &scanned);
	EXPECT_FALSE(fs::exists(cache + ".tmp"));

	font_index_t read = {};
	ASSERT_TRUE(font_cache_load(cache.c_str(), 0x1234abcd, &read));
	ASSERT_EQ(read.num, scanned.num);
	for (size_t i = 0; i < read.num; i++) {
		const font_index_entry &a = scanned.array[i], &b = read.array[i];
		SCOPED_TRACE(i);
		EXPECT_STREQ(a.face_and_style, b.face_and_style);
		EXPECT_EQ(a.full_len, b.full_len);
		EXPECT_EQ(a.face_len, b.face_len);
		EXPECT_EQ(a.is_bitmap, b.is_bitmap);
		// Fatal on a mismatch, because the loop below indexes both arrays by the count of the
		// first.
		ASSERT_EQ(a.num_sizes, b.num_sizes);
		for (uint32_t k = 0; k < a.num_sizes; k++)
			EXPECT_EQ(a.sizes[k], b.sizes[k]);
		EXPECT_EQ(a.bold, b.bold);
		EXPECT_EQ(a.italic, b.italic);
		EXPECT_STREQ(a.path, b.path);
		EXPECT_EQ(a.index, b.index);
	}
	EXPECT_STREQ(read.array[0].face_and_style, "DejaVu Sans Book");
	// The hand-made entry is last, so num - 2 is the last one added from the bold file.
	EXPECT_TRUE(read.array[scanned.num - 2].bold);
	font_index_free(&read);

	font_index_t stale = {};
	// One off the stored checksum (ce for cd in the low byte) is enough for a refusal, and the
	// output stays empty.
	EXPECT_FALSE(font_cache_load(cache.c_str(), 0x1234abce, &stale));
	EXPECT_EQ(stale.num, 0u);
}

TEST_F(FontCache, ZeroChecksumWritesNothing)
{
	index_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
	std::string cache = (dir / "font_data.bin").string();
	font_cache_save(cache.c_str(), 0, &scanned);
	EXPECT_FALSE(fs::exists(cache));
}

TEST_F(FontCache, DamagedFilesAreRefused)
{
	index_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
	std::string cache = (dir / "font_data.bin").string();
	font_cache_save(cache.c_str(), 77, &scanned);
	std::vector<uint8_t> whole = bytes_of(cache);
	ASSERT_TRUE(parse(whole, 77));

	/* Every cut short of the end is a short read. */
	for (size_t cut = 0; cut < whole.size(); cut++)
		ASSERT_FALSE(parse(std::vector<uint8_t>(whole.begin(), whole.begin() + cut), 77))
		    << "cut at " << cut;

	struct Case {
		const char *what;
		std::vector<uint8_t> bytes;
	};
	// The checksum always matches, so a refusal comes from the field under test.
	auto header = [](uint32_t version, uint32_t count) {
		std::vector<uint8_t> b;
		put32(b, version);
		put32(b, 77);
		put32(b, count);
		return b;
	};
	std::vector<Case> cases;
	cases.push_back({"other version", header(2, 0)});
	cases.push_back({"count far past the file", header(1, 0xFFFFFFFF)});
	{
		std::vector<uint8_t> b = header(1, 1);
		// Adding 16 to this length in 32 bits gives 0, so a bounds check that wraps would let it
		// through.
		put32(b, 0xFFFFFFF0); /* text length */
		b.resize(b.size() + 40, 'a');
		cases.push_back({"text length past the file", b});
	}
	{
		std::vector<uint8_t> b = header(1, 1);
		put32(b, 1);
		b.push_back('a');
		put32(b, 1);
		put32(b, 1);
		b.push_back(1);
		// At 4 bytes a size this is 2^32 bytes, which is 0 in 32-bit arithmetic.
		put32(b, 0x40000000); /* size count */
		b.resize(b.size() + 40, 0);
		cases.push_back({"size count past the file", b});
	}
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_FALSE(parse(c.bytes, 77));
	}
	// The bare 12-byte header with no entries is valid, which shows the helper's header is not
	// what fails the cases.
	EXPECT_TRUE(parse(header(1, 0), 77));
}

TEST_F(FontCache, ScanIndexesTheSystemFontsAndWritesTheCache)
{
	std::string cache = (dir / "font_data.bin").string();
	font_folder_scan(&scanned, cache.c_str());
	bool dejavu = false, cjk = false;
	for (size_t i = 0; i < scanned.num; i++) {
		std::string name = scanned.array[i].face_and_style;
		// Only the whole name counts; an entry such as "DejaVu Sans Book" does not set the flag.
		dejavu |= name == "DejaVu Sans";
		// Searching from position 0 matches at the start only, so any regional variant counts.
		cjk |= name.rfind("Noto Sans CJK", 0) == 0;
	}
	EXPECT_TRUE(dejavu);
	EXPECT_TRUE(cjk);

	uint32_t checksum = font_folder_checksum();
	EXPECT_NE(checksum, 0u);
	font_index_t read = {};
	ASSERT_TRUE(font_cache_load(cache.c_str(), checksum, &read));
	EXPECT_EQ(read.num, scanned.num);
	font_index_free(&read);
}
