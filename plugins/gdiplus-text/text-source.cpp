/* Settings, text, layout, painting and drawing of one GDI+-design text source. */
#include "text-source.h"
#include "text-geometry.h"

#include "graphics/effect.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <cerrno>
#include <cstring>
#include <vector>

// Empty input and a failed conversion both give an empty string, so callers need to test only for
// emptiness.
static std::wstring to_wide(const std::string &utf8)
{
	wchar_t *wide = nullptr;
	std::wstring out;
	if (!utf8.empty() && os_utf8_to_wcs_ptr(utf8.c_str(), utf8.size(), &wide))
		out = wide;
	bfree(wide);
	return out;
}

// A file that cannot be examined gives -1. PollFile compares these values, so a file that vanishes
// or comes back also counts as changed.
static int64_t file_mtime(const std::string &path)
{
	struct os_stat_record st;
	return os_stat(path.c_str(), &st) == 0 ? st.mtime : -1;
}

TextSource::~TextSource()
{
	// The texture belongs to the graphics context, which must be entered before it is destroyed.
	zub_enter_graphics();
	gs_texture_destroy(tex);
	zub_leave_graphics();
}

void TextSource::Warn(const char *operation, const char *step, int status) const
{
	blog(LOG_WARNING, "[%s] %s: %s failed (%d)", zub_source_get_name(source), operation, step,
	     status);
}

void TextSource::MakeFont()
{
	// The old font goes first, so when both the chosen face and Arial fail the pointer stays null
	// and RenderText paints no text.
	font.reset();
	gdip::LogFont lf;
	lf.height = face_size;
	lf.weight = bold ? 700 : 0;
	lf.italic = italic;
	lf.underline = underline;
	lf.strikeout = strikeout;
	// A Windows logical font has room for 32 characters of face name including the terminator,
	// hence the cut at 31.
	lf.face = face.substr(0, 31);

	std::unique_ptr<gdip::Font> made;
	if (!lf.face.empty())
		made.reset(new gdip::Font(lf));
	if (!made || made->status() != gdip::Ok) {
		lf.face = L"Arial";
		made.reset(new gdip::Font(lf));
		if (made->status() != gdip::Ok)
			return;
	}
	font = std::move(made);
}

gdip::StringFormat TextSource::SetupFormat() const
{
	static const gdip::StringAlignment horizontal[] = {gdip::AlignNear, gdip::AlignCenter,
							   gdip::AlignFar};
	// Vertical text stacks its lines from right to left, so the near side is the right one. The
	// table is therefore reversed: align 0, left, maps to AlignFar. The two settings also swap
	// roles, with align placing the lines and valign the text along them.
	static const gdip::StringAlignment vertical_text[] = {gdip::AlignFar, gdip::AlignCenter,
							      gdip::AlignNear};
	gdip::StringFormat format;
	format.flags = GDIP_FORMAT_NO_FIT_BLACK_BOX | GDIP_FORMAT_MEASURE_TRAILING_SPACES;
	if (vertical) {
		format.flags |= GDIP_FORMAT_DIRECTION_VERTICAL | GDIP_FORMAT_DIRECTION_RTL;
		format.line_alignment = vertical_text[align];
		format.alignment = horizontal[valign];
	} else {
		format.alignment = horizontal[align];
		format.line_alignment = horizontal[valign];
	}
	return format;
}

void TextSource::ReadTextFile()
{
	/* Opened without waiting (a FIFO or a device would hold the graphics thread) and read
	 * no further than the bound: the start of the file, or its end for a chat log. */
	char *contents = nullptr;
	FILE *f = os_fopen_regular(file.c_str());
	if (f) {
		os_fread_utf8_bounded(f, TEXT_FILE_MAX_BYTES, chatlog_mode && chatlog_lines > 0,
				      &contents);
		fclose(f);
	} else if (errno == EINVAL) {
		blog(LOG_WARNING, "[%s] %s is not a regular file", zub_source_get_name(source),
		     file.c_str());
	}
	// A file that could not be opened or read ends up as empty text, and the source then shows
	// nothing instead of the old content.
	std::string utf8 = contents ? contents : "";
	bfree(contents);
	if (chatlog_mode && chatlog_lines > 0 && !utf8.empty())
		utf8 = text_last_lines(utf8, (uint32_t)chatlog_lines);
	text = to_wide(utf8);
	// The text is to end in a line feed, which CalculateTextSizes allows for when it measures; a
	// file that already ends in one gets no second.
	if (!text.empty() && text.back() != L'\n')
		text.push_back(L'\n');
}

void TextSource::ApplyTransform()
{
	text = text_transform(text, transform, zub_get_locale());
}

// Measures one letter with and without a line feed and takes the difference off the box, since the
// text carries a closing line feed that should not enlarge the bitmap. The lengths 2 and 3 include
// the terminating null.
void TextSource::RemoveNewlinePadding(const gdip::StringFormat &format, gdip::RectF &box)
{
	gdip::RectF before, after;
	int stat = gdip::measure_string(L"W", 2, font.get(), {}, format, &before);
	if (stat != gdip::Ok)
		Warn("TextSource::RemoveNewlinePadding", "MeasureString (without newline)", stat);
	stat = gdip::measure_string(L"W\n", 3, font.get(), {}, format, &after);
	if (stat != gdip::Ok)
		Warn("TextSource::RemoveNewlinePadding", "MeasureString (with newline)", stat);

	float dx = after.Width - before.Width;
	float dy = after.Height - before.Height;
	if (!vertical) {
		if (dx >= 1.0f)
			dx -= 1.0f;
		// The box also moves up by the share of the empty line that its alignment would leave
		// below the text. If the line feed adds 40 pixels, centred text moves by 20 and bottom
		// text by 40.
		if (valign == 1)
			box.Y -= dy * 0.5f;
		else if (valign == 2)
			box.Y -= dy;
	} else {
		if (dy >= 1.0f)
			dy -= 1.0f;
		if (align == 1)
			box.X -= dx * 0.5f;
		else if (align == 2)
			box.X -= dx;
	}
	box.Width -= dx;
	box.Height -= dy;
}

// Yields two different sizes: the bitmap's in out_cx and out_cy, and in box the place and measured
// size for drawing. Empty text leaves the box at zero, so horizontal text at face size 36 without
// extents gives a bitmap of 2 x 36.
void TextSource::CalculateTextSizes(const gdip::StringFormat &format, gdip::RectF &box,
				    uint32_t &out_cx, uint32_t &out_cy)
{
	gdip::RectF measured;
	box = {};
	if (!text.empty()) {
		if (use_extents && wrap) {
			gdip::RectF layout;
			// The stroke needs half its width on either side, so the wrapping area shrinks by one
			// full outline size in each direction.
			layout.Width = (float)extents_cx - (use_outline ? outline_size : 0.0f);
			layout.Height = (float)extents_cy - (use_outline ? outline_size : 0.0f);
			int stat = gdip::measure_string(text, text.size() + 1, font.get(), layout,
							format, &box);
			if (stat != gdip::Ok)
				Warn("TextSource::CalculateTextSizes", "MeasureString (wrapped)",
				     stat);
			measured = box;
		} else {
			int stat = gdip::measure_string(text, text.size() + 1, font.get(), {},
							format, &box);
			if (stat != gdip::Ok)
				Warn("TextSource::CalculateTextSizes",
				     "MeasureString (non-wrapped)", stat);
			// The measured size is kept before the line feed is trimmed off, because the trimmed
			// size serves only the bitmap.
			measured = box;
			box.X = 0.0f;
			box.Y = 0.0f;
			RemoveNewlinePadding(format, box);
			if (use_outline) {
				box.Width += outline_size;
				box.Height += outline_size;
			}
		}
	}

	text_extent size = text_bitmap_size(box.Width, box.Height, (uint32_t)face_size, vertical,
					    use_extents, extents_cx, extents_cy);
	out_cx = size.cx;
	out_cy = size.cy;
	// Drawing gets the full measured size back, while X and Y keep the shift made by
	// RemoveNewlinePadding; the two belong together for centred and bottom text.
	box.Width = measured.Width;
	box.Height = measured.Height;
}

void TextSource::RenderText()
{
	gdip::StringFormat format = SetupFormat();
	gdip::RectF box;
	uint32_t w, h;
	CalculateTextSizes(format, box, w, h);

	std::vector<uint8_t> bits((size_t)w * h * 4);
	gdip::Canvas canvas(bits.data(), (int)w, (int)h, (int)w * 4);
	gdip::RectF whole;
	whole.Width = (float)w;
	whole.Height = (float)h;
	uint32_t argb1 = text_color_with_alpha(color, opacity);
	uint32_t argb2 = text_color_with_alpha(color2, opacity2);
	// Empty text without fixed extents gets a fully transparent background, so no coloured strip
	// remains when the text is cleared.
	uint32_t background =
	    (!text.empty() || use_extents) ? text_color_with_alpha(bk_color, bk_opacity) : 0;

	int stat;
	// The bitmap can be larger than the text box, for instance after rounding to an even size. The
	// background then fills only the box; with fixed extents it covers the whole bitmap.
	if (!use_extents && ((float)w > box.Width || (float)h > box.Height)) {
		if ((stat = canvas.clear(0)) != gdip::Ok)
			Warn("TextSource::RenderText", "graphics_bitmap.Clear", stat);
		if ((stat = canvas.fill_rectangle(background, box)) != gdip::Ok)
			Warn("TextSource::RenderText", "graphics_bitmap.FillRectangle", stat);
	} else if ((stat = canvas.clear(background)) != gdip::Ok) {
		Warn("TextSource::RenderText", "graphics_bitmap.Clear", stat);
	}
	canvas.set_antialias(antialiasing);

	if (!text.empty() && font) {
		if (use_outline) {
			// Half the outline is added on the left and top, so an outline of 4 moves the text by
			// 2 and keeps the stroke inside the bitmap.
			box.X += outline_size / 2.0f;
			box.Y += outline_size / 2.0f;
			stat = canvas.draw_outlined_string(
			    text, font.get(), box, format, whole, argb1, argb2, gradient_dir,
			    text_color_with_alpha(outline_color, outline_opacity), outline_size);
			if (stat != gdip::Ok)
				Warn("TextSource::RenderOutlineText", "graphics.DrawPath", stat);
		} else {
			stat = canvas.draw_string(text, font.get(), box, format, whole, argb1,
						  argb2, gradient_dir);
			if (stat != gdip::Ok)
				Warn("TextSource::RenderText", "graphics_bitmap.DrawString", stat);
		}
	}

	// All painting is done in memory before this point, so the graphics context is held only for
	// the upload.
	zub_enter_graphics();
	// A texture of the same size is refilled; any other is replaced, and cx and cy change with it
	// so that Draw never pairs a texture with an old size.
	if (tex && cx == w && cy == h) {
		gs_texture_set_image(tex, bits.data(), w * 4, false);
	} else {
		gs_texture_destroy(tex);
		const uint8_t *data = bits.data();
		tex = gs_texture_create(w, h, GS_BGRA, 1, &data, GS_DYNAMIC);
		cx = w;
		cy = h;
	}
	zub_leave_graphics();
}

void TextSource::ApplySettings(zub_data_t *s)
{
	zub_data_t *font_obj = zub_data_get_obj(s, "font");
	const char *font_face = zub_data_get_string(font_obj, "face");
	int font_size = (int)zub_data_get_int(font_obj, "size");
	int64_t font_flags = zub_data_get_int(font_obj, "flags");
	std::wstring new_face = to_wide(font_face ? font_face : "");
	bool new_bold = (font_flags & 0x1) != 0, new_italic = (font_flags & 0x2) != 0;
	bool new_underline = (font_flags & 0x4) != 0, new_strikeout = (font_flags & 0x8) != 0;
	zub_data_release(font_obj);

	// The font is rebuilt only when one of its properties changed, so an edit to colour or text
	// keeps the existing one.
	if (new_face != face || font_size != face_size || new_bold != bold ||
	    new_italic != italic || new_underline != underline || new_strikeout != strikeout) {
		face = new_face;
		face_size = font_size;
		bold = new_bold;
		italic = new_italic;
		underline = new_underline;
		strikeout = new_strikeout;
		MakeFont();
	}

	color = text_swap_rb((uint32_t)zub_data_get_int(s, "color"));
	opacity = (uint32_t)zub_data_get_int(s, "opacity");
	color2 = text_swap_rb((uint32_t)zub_data_get_int(s, "gradient_color"));
	opacity2 = (uint32_t)zub_data_get_int(s, "gradient_opacity");
	gradient_dir = (float)zub_data_get_double(s, "gradient_dir");
	vertical = zub_data_get_bool(s, "vertical");
	bk_color = text_swap_rb((uint32_t)zub_data_get_int(s, "bk_color"));
	bk_opacity = (uint32_t)zub_data_get_int(s, "bk_opacity");
	use_extents = zub_data_get_bool(s, "extents");
	wrap = zub_data_get_bool(s, "extents_wrap");
	extents_cx = (uint32_t)zub_data_get_int(s, "extents_cx");
	extents_cy = (uint32_t)zub_data_get_int(s, "extents_cy");
	transform = (int)zub_data_get_int(s, "transform");
	antialiasing = zub_data_get_bool(s, "antialiasing");
	if (!zub_data_get_bool(s, "gradient")) {
		// With equal colours at both ends the drawing calls need no separate case for plain text.
		color2 = color;
		opacity2 = opacity;
	}

	read_from_file = zub_data_get_bool(s, "read_from_file");
	chatlog_mode = zub_data_get_bool(s, "chatlog");
	chatlog_lines = (int)zub_data_get_int(s, "chatlog_lines");

	if (read_from_file) {
		const char *path = zub_data_get_string(s, "file");
		file = path ? path : "";
		// The time stamp is taken before the read, so a write that comes after it can still show
		// up as a difference in PollFile.
		file_timestamp = file_mtime(file);
		ReadTextFile();
	} else {
		const char *typed = zub_data_get_string(s, "text");
		std::string utf8 = typed ? typed : "";
		if (chatlog_mode && chatlog_lines > 0)
			utf8 = text_last_lines(utf8, (uint32_t)chatlog_lines);
		text = to_wide(utf8);
		// A line feed is added even when the typed text already ends in one. Only one is trimmed
		// off later, so a typed blank last line keeps its height.
		if (!text.empty())
			text.push_back(L'\n');
	}
	ApplyTransform();

	use_outline = zub_data_get_bool(s, "outline");
	outline_color = text_swap_rb((uint32_t)zub_data_get_int(s, "outline_color"));
	outline_opacity = (uint32_t)zub_data_get_int(s, "outline_opacity");
	outline_size = (float)zub_data_get_int(s, "outline_size");

	const char *align_str = zub_data_get_string(s, "align");
	const char *valign_str = zub_data_get_string(s, "valign");
	// The results 0, 1 and 2 index the tables in SetupFormat, so no other value may be stored.
	align = align_str && strcmp(align_str, "center") == 0
		    ? 1
		    : (align_str && strcmp(align_str, "right") == 0 ? 2 : 0);
	valign = valign_str && strcmp(valign_str, "center") == 0
		     ? 1
		     : (valign_str && strcmp(valign_str, "bottom") == 0 ? 2 : 0);

	RenderText();
	update_time_elapsed = 0.0f;
}

void TextSource::PollFile(float seconds)
{
	update_time_elapsed += seconds;
	if (update_time_elapsed < 1.0f)
		return;
	int64_t mtime = file_mtime(file);
	update_time_elapsed = 0.0f;
	// The read comes before the comparison on purpose: a change seen in one poll is read in the
	// next, about a second later, which gives a writer time to finish. Swapping the two blocks
	// would read the file at once.
	if (update_file) {
		ReadTextFile();
		ApplyTransform();
		RenderText();
		update_file = false;
	}
	if (mtime != file_timestamp) {
		file_timestamp = mtime;
		update_file = true;
	}
}

void TextSource::Draw()
{
	if (!tex)
		return;
	gs_effect_t *effect = zub_get_base_effect(ZUB_EFFECT_DEFAULT);
	gs_technique_t *tech = gs_effect_get_technique(effect, "Draw");
	// The earlier sRGB state is saved and put back at the end, so that whatever is drawn next is
	// not affected. In between, the texture is sampled as sRGB and the framebuffer encodes the
	// result again.
	bool previous = gs_framebuffer_srgb_enabled();
	gs_enable_framebuffer_srgb(true);
	gs_technique_begin(tech);
	gs_technique_begin_pass(tech, 0);
	gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), tex);
	gs_draw_sprite(tex, 0, cx, cy);
	gs_technique_end_pass(tech);
	gs_technique_end(tech);
	gs_enable_framebuffer_srgb(previous);
}
