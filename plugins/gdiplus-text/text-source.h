/* One GDI+-design text source: settings, the text (typed or from a watched file), its
 * layout and painting into a 32-bit bitmap, and the texture drawn as a sprite.
 *
 * Every method runs on the graphics thread (the core defers update to the tick), but for
 * the size queries; the texture is made and written inside the graphics context. */
#pragma once

#include "zub.h"
#include "gdiplus.h"

#include <atomic>
#include <memory>
#include <string>

/* The most of a text file a source reads: more text than a bitmap of the largest size shows
 * at any legible size, while a file of gigabytes costs the graphics thread no more. */
#define TEXT_FILE_MAX_BYTES (256 * 1024)

struct TextSource {
	zub_source_t *source = nullptr;
	gs_texture_t *tex = nullptr;
	/* The texture's size; the core asks for it from any thread. */
	std::atomic<uint32_t> cx{0}, cy{0};

	std::unique_ptr<gdip::Font> font;

	bool read_from_file = false;
	std::string file;
	int64_t file_timestamp = 0;
	bool update_file = false;
	float update_time_elapsed = 0.0f;

	std::wstring text;
	std::wstring face;
	int face_size = 0;
	uint32_t color = 0xFFFFFF, color2 = 0xFFFFFF;
	float gradient_dir = 0.0f;
	uint32_t opacity = 100, opacity2 = 100;
	uint32_t bk_color = 0, bk_opacity = 0;

	int align = 0, valign = 0; /* 0 left/top, 1 center, 2 right/bottom */

	bool bold = false, italic = false, underline = false, strikeout = false;
	bool antialiasing = true, vertical = false, use_outline = false;

	float outline_size = 0.0f;
	uint32_t outline_color = 0, outline_opacity = 100;

	bool use_extents = false, wrap = false;
	uint32_t extents_cx = 0, extents_cy = 0;

	int transform = 0;
	bool chatlog_mode = false;
	int chatlog_lines = 6;

	explicit TextSource(zub_source_t *src) : source(src) {}
	~TextSource();

	void ApplySettings(zub_data_t *settings);
	void MakeFont();
	gdip::StringFormat SetupFormat() const;
	void ReadTextFile();
	void ApplyTransform();
	void CalculateTextSizes(const gdip::StringFormat &format, gdip::RectF &box,
				uint32_t &out_cx, uint32_t &out_cy);
	void RemoveNewlinePadding(const gdip::StringFormat &format, gdip::RectF &box);
	void RenderText();
	void PollFile(float seconds);
	void Draw();

      private:
	/* Logs a failed step: "[source] operation: step failed (status)". */
	void Warn(const char *operation, const char *step, int status) const;
};
