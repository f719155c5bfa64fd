/* Text measuring and drawing in the shape the GDI+-design text source uses, over Qt's
 * painter on offscreen images.  A stand-in: see deps/gdiplus/README.md for its limits.
 *
 * Every object belongs to the thread that uses it; fonts and images may be used on any
 * thread once gdip::startup returned Ok on some thread.  The Qt application (when the
 * process has none) is made with the first font or image. */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace gdip
{

enum Status {
	Ok = 0,
	GenericError = 1,
	InvalidParameter = 2,
	NotImplemented = 6,
	FontFamilyNotFound = 14,
};

struct RectF {
	float X = 0, Y = 0, Width = 0, Height = 0;
};

/* The logical font record: height in pixels, weight (700 bold, 0 any), flags and a face
 * name of at most 31 characters. */
struct LogFont {
	int height = 0;
	int weight = 0;
	bool italic = false, underline = false, strikeout = false;
	std::wstring face;
};

enum StringAlignment { AlignNear = 0, AlignCenter = 1, AlignFar = 2 };

/* Format flags that the stand-in understands; others are kept and ignored. */
#define GDIP_FORMAT_DIRECTION_RTL 0x0001
#define GDIP_FORMAT_DIRECTION_VERTICAL 0x0002
#define GDIP_FORMAT_NO_FIT_BLACK_BOX 0x0004
#define GDIP_FORMAT_MEASURE_TRAILING_SPACES 0x0800

struct StringFormat {
	int flags = 0;
	StringAlignment alignment = AlignNear;
	StringAlignment line_alignment = AlignNear;
};

/* Starts the text layer; the GUI application fonts need (offscreen when the process has
 * none) is made with the first font or image. */
Status startup();
void shutdown();

struct FontImpl;
/* A font made from a logical font; status() tells whether it could be made. */
class Font
{
      public:
	explicit Font(const LogFont &lf);
	~Font();
	Status status() const { return status_; }
	FontImpl *impl() const { return impl_.get(); }
	/* The family the painter draws with once substitution is done (empty without a
	 * font); tests read which face stood in for a missing one. */
	std::wstring family() const;

      private:
	std::unique_ptr<FontImpl> impl_;
	Status status_;
};

/* Measures text (len characters; a terminating zero counted in len is ignored) laid out
 * in layout (a width or height of 0 means no limit, and no wrap) with format; box gets
 * the measured box. */
Status measure_string(const std::wstring &text, size_t len, const Font *font, const RectF &layout,
		      const StringFormat &format, RectF *box);

struct CanvasImpl;
/* A painter on a 32-bit ARGB (not premultiplied, B G R A in memory) bitmap over caller
 * memory of height rows of stride bytes. */
class Canvas
{
      public:
	Canvas(uint8_t *pixels, int width, int height, int stride);
	~Canvas();
	Status clear(uint32_t argb);
	Status fill_rectangle(uint32_t argb, const RectF &rect);
	void set_antialias(bool on);
	/* Draws text with a linear gradient from argb1 to argb2 at angle degrees over
	 * gradient_rect. */
	Status draw_string(const std::wstring &text, const Font *font, const RectF &box,
			   const StringFormat &format, const RectF &gradient_rect, uint32_t argb1,
			   uint32_t argb2, float angle);
	/* Outlined text: the outline pen (round joins) first, then the gradient fill. */
	Status draw_outlined_string(const std::wstring &text, const Font *font, const RectF &box,
				    const StringFormat &format, const RectF &gradient_rect,
				    uint32_t argb1, uint32_t argb2, float angle,
				    uint32_t outline_argb, float outline_width);

      private:
	std::unique_ptr<CanvasImpl> impl_;
};

} // namespace gdip
