/* What the text source draws on Mesa: "Hello" in DejaVu Sans at the extent FreeType gives
 * its glyphs, the black outline and shadow around it, a Chinese line in Noto CJK, and text
 * in Windows families that this machine lacks, drawn with the installed font standing in. */
#include "glyph-text-test.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{

/* Sum of the whole-pixel advances of text in the font file at a pixel size. */
uint32_t advance_width(const char *path, long face_index, uint32_t size, const std::u32string &text)
{
	FT_Library lib;
	FT_Face face;
	uint32_t width = 0;
	if (FT_Init_FreeType(&lib) != 0)
		return 0;
	if (FT_New_Face(lib, path, face_index, &face) == 0) {
		FT_Set_Pixel_Sizes(face, 0, size);
		for (char32_t c : text)
			if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
				width += (uint32_t)(face->glyph->advance.x >> 6);
		FT_Done_Face(face);
	}
	FT_Done_FreeType(lib);
	return width;
}

const char *kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string dejavu(const std::string &rest)
{
	return "{\"font\": {\"face\": \"DejaVu Sans\", \"style\": \"Book\", \"size\": 32}, "
	       "\"text\": \"Hello\"" +
	       (rest.empty() ? "" : ", " + rest) + "}";
}

} // namespace

TEST_F(GlyphTextTest, HelloRendersWithItsExtent)
{
	zub_source_t *source = make(dejavu("").c_str());
	uint32_t width = advance_width(kDejaVuPath, 0, 32, U"Hello");
	ASSERT_GT(width, 0u);
	EXPECT_EQ(zub_source_get_width(source), width);

	Picture p = render(source);
	ASSERT_EQ(p.w, width);
	std::vector<uint32_t> box = p.box();
	/* Ink from the H's stem near the left edge to the o near the right edge, white. */
	EXPECT_LE(box[0], 4u);
	EXPECT_GE(box[2], width - 6);
	EXPECT_GT(box[3] - box[1], 20u);
	EXPECT_EQ(p.dark(), 0u);
	const uint8_t *mid = nullptr;
	for (uint32_t x = 0; x < p.w && !mid; x++)
		for (uint32_t y = 0; y < p.h && !mid; y++)
			if (p.at(x, y)[3] == 255)
				mid = p.at(x, y);
	ASSERT_NE(mid, nullptr);
	EXPECT_GE(mid[0], 250);
	EXPECT_GE(mid[1], 250);
	EXPECT_GE(mid[2], 250);
	zub_source_release(source);
}

TEST_F(GlyphTextTest, OutlineAndShadowDrawBlackAroundTheText)
{
	zub_source_t *plain_source = make(dejavu("").c_str());
	Picture plain = render(plain_source);
	std::vector<uint32_t> plain_box = plain.box(128);
	zub_source_release(plain_source);

	struct Case {
		const char *what;
		const char *settings;
		/* Growth of the ink box against the plain text: left, top, right, bottom.  The
		 * outline shifts the text 2 pixels right, never down. */
		int grow[4];
	};
	const Case cases[] = {
	    {"outline", "\"outline\": true", {0, -2, 4, 2}},
	    {"shadow", "\"drop_shadow\": true", {0, 0, 4, 4}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make(dejavu(c.settings).c_str());
		Picture p = render(source);
		std::vector<uint32_t> box = p.box(128);
		EXPECT_GT(p.dark(), 20u);
		EXPECT_NEAR((int)box[0] - (int)plain_box[0], c.grow[0], 1);
		EXPECT_NEAR((int)box[1] - (int)plain_box[1], c.grow[1], 1);
		EXPECT_NEAR((int)box[2] - (int)plain_box[2], c.grow[2], 1);
		EXPECT_NEAR((int)box[3] - (int)plain_box[3], c.grow[3], 1);
		zub_source_release(source);
	}
}

TEST_F(GlyphTextTest, ChineseLineRendersWithNotoCjk)
{
	zub_source_t *source = make("{\"font\": {\"face\": \"Noto Sans CJK SC\", \"style\": "
				    "\"Regular\", \"size\": 32}, \"text\": \"你好，世界\"}");
	EXPECT_FALSE(log.has_prefix(LOG_WARNING, "FT2-text: Failed to load font"));
	/* Full-width characters advance one em each. */
	EXPECT_EQ(zub_source_get_width(source), 5u * 32u);
	Picture p = render(source);
	ASSERT_EQ(p.w, 160u);
	std::vector<uint32_t> box = p.box();
	EXPECT_LE(box[0], 6u);
	EXPECT_GT(box[2], 4u * 32u);
	/* Each of the four ideographs has ink in its own em square. */
	for (uint32_t cell : {0u, 1u, 3u, 4u}) {
		size_t ink = 0;
		for (uint32_t y = 0; y < p.h; y++)
			for (uint32_t x = cell * 32; x < cell * 32 + 32; x++)
				ink += p.at(x, y)[3] > 128;
		EXPECT_GT(ink, 40u) << "cell " << cell;
	}
	zub_source_release(source);
}

TEST_F(GlyphTextTest, GradientRunsFromTopToBottomOfEachGlyph)
{
	/* Colours as the colour property stores them: red in the low byte. */
	zub_source_t *source =
	    make("{\"font\": {\"face\": \"DejaVu Sans\", \"style\": \"Book\", \"size\": 64}, "
		 "\"text\": \"I\", \"color1\": 4278190335, \"color2\": 4294901760}");
	Picture p = render(source);
	std::vector<uint32_t> box = p.box(250);
	ASSERT_GT(box[3], box[1] + 10);
	uint32_t x = (box[0] + box[2]) / 2;
	const uint8_t *top = p.at(x, box[1] + 1);
	const uint8_t *bottom = p.at(x, box[3] - 2);
	EXPECT_GT(top[0], 200);
	EXPECT_LT(top[2], 60);
	EXPECT_LT(bottom[0], 60);
	EXPECT_GT(bottom[2], 200);
	zub_source_release(source);
}

TEST_F(GlyphTextTest, FamiliesMissingHereDrawWithTheFontStandingIn)
{
	struct Case {
		const char *face;
		uint32_t flags;
		const char *family; /* family of the face opened; null: any installed one */
		bool stood_in;
	};
	/* A stand-in for Arial only where no font of that family is installed (the core fonts
	 * install one). */
	const bool arial = !family_installed("Arial");
	const Case cases[] = {
	    {"Arial", 0, nullptr, arial},
	    {"Arial", 1, nullptr, arial},
	    {"Microsoft YaHei", 0, "Noto Sans CJK SC", true},
	    {"微软雅黑", 0, "Noto Sans CJK SC", true},
	    {"DejaVu Sans", 0, "DejaVu Sans", false},
	    {"Qzxv Wrokle Nonsense", 0, nullptr, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.face) + " flags " + std::to_string(c.flags));
		log.clear();
		/* The version-0 defaults, with the face and flags of the case. */
		auto settings = [&](const char *text) {
			return std::string("{\"font\": {\"face\": \"") + c.face +
			       "\", \"style\": \"\", \"size\": 32, \"flags\": " +
			       std::to_string(c.flags) + "}, \"text\": \"" + text + "\"}";
		};
		zub_source_t *source = make_source("text_ft2_source", settings("Hello 你好").c_str());
		EXPECT_FALSE(log.has_prefix(LOG_WARNING, "FT2-text: Failed to load font"));
		EXPECT_EQ(log.has_prefix(LOG_INFO, std::string("FT2-text: Font ") + c.face +
						       " is not installed; /"),
			  c.stood_in)
		    << log.dump();

		std::string family;
		bool bold = false;
		on_graphics([&] {
			FT_Face face = state(source)->font_face;
			if (face && face->family_name)
				family = face->family_name;
			bold = face && (face->style_flags & FT_STYLE_FLAG_BOLD);
		});
		ASSERT_FALSE(family.empty());
		if (c.family)
			EXPECT_EQ(family, c.family);
		/* The stand-in is asked for the weight of the flags.  (Among the faces of an
		 * installed family the index's rating chooses, which is tested on its own.) */
		if (c.stood_in)
			EXPECT_EQ(bold, (c.flags & 0x1) != 0);

		/* Which face stands in, and so how wide the text is, depends on the fonts this
		 * machine has; what holds for any of them is that the text is drawn and that
		 * its width follows the text. */
		Picture p = render(source);
		EXPECT_GT(p.covered(), 200u);
		zub_source_t *shorter = make_source("text_ft2_source", settings("Hello").c_str());
		Picture q = render(shorter);
		EXPECT_GT(q.w, 0u);
		EXPECT_GT(p.w, q.w);
		zub_source_release(shorter);
		zub_source_release(source);
	}
}
