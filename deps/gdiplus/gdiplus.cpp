/* The text measuring and drawing stand-in over Qt's painter (see README.md). */
#include "gdiplus.h"

#include "util/base.h"
#include "win-fonts.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#if defined(__SANITIZE_ADDRESS__)
#define TAVI_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested condition because a preprocessor without __has_feature
// could not parse the call, even behind a defined() check on the same line.
#define TAVI_LEAK_CHECKED 1
#endif
#endif
#if TAVI_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace gdip
{

struct FontImpl {
	QFont font;
};

// The image wraps the caller's pixel memory without copying it, so that memory must outlive the
// canvas and drawing changes it in place.
struct CanvasImpl {
	QImage image;
	bool antialias = true;
};

namespace
{

// Guards the user count, the one-time log line and the making of the Qt application, so two
// threads that make their first font together cannot both construct one.
std::mutex app_mutex;
int app_users = 0;

// Clamps len to the text and drops zeros at its end: "ab" plus a terminator with len 3 becomes two
// characters. Zeros inside the text stay.
QString to_qstring(const std::wstring &text, size_t len)
{
	if (len > text.size())
		len = text.size();
	while (len && text[len - 1] == 0)
		len--;
	return QString::fromWCharArray(text.c_str(), (int)len);
}

// The alignment values index the tables directly, so their order must follow StringAlignment and
// both values must lie in 0 to 2.
int align_flags(const StringFormat &format)
{
	static const int h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
	static const int v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
	return h[format.alignment] | v[format.line_alignment];
}

QBrush gradient(const RectF &r, uint32_t argb1, uint32_t argb2, float angle)
{
	// The gradient line runs through the middle of the rectangle, and half is half the rectangle's
	// extent along the angle, so the end colours fall on its edges or corners. For 100 by 20, 0
	// degrees gives half 50 (left to right) and 90 degrees gives 10 (top to bottom).
	double rad = angle * M_PI / 180.0;
	double dx = std::cos(rad), dy = std::sin(rad);
	double cx = r.X + r.Width / 2.0, cy = r.Y + r.Height / 2.0;
	double half = (std::fabs(dx) * r.Width + std::fabs(dy) * r.Height) / 2.0;
	QLinearGradient g(cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half);
	g.setColorAt(0.0, QColor::fromRgba(argb1));
	g.setColorAt(1.0, QColor::fromRgba(argb2));
	return QBrush(g);
}

void prepare(QPainter &p, bool antialias)
{
	p.setRenderHint(QPainter::Antialiasing, antialias);
	p.setRenderHint(QPainter::TextAntialiasing, antialias);
	p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

/* Makes the Qt application when the process has none; true once there is one.  Made on
 * the first font or image rather than at start-up: Qt's platform layer and font database
 * cost about 4 MiB, which a process whose scenes hold no text of this layer never needs. */
bool ensure_application()
{
	std::lock_guard<std::mutex> lock(app_mutex);
	if (!QCoreApplication::instance()) {
		/* The application lives until the process ends: Qt's platform layer cannot be
		 * brought up a second time in one process. */
		if (!getenv("QT_QPA_PLATFORM"))
			setenv("QT_QPA_PLATFORM", "offscreen", 1);
		// Qt keeps references to argc and argv for as long as the application exists, so they are
		// static and not locals of this call.
		static int argc = 1;
		static char name[] = "tavi-gdiplus";
		static char *argv[] = {name, nullptr};
		/* Qt's static teardown at exit drops its list of screens while the application
		 * still owns them; the leak checker is told that these blocks live on purpose. */
#if TAVI_LEAK_CHECKED
		__lsan::ScopedDisabler lifetime_blocks;
#endif
		new QGuiApplication(argc, argv);
	}
	return QGuiApplication::instance() != nullptr;
}

} // namespace

Status startup()
{
	std::lock_guard<std::mutex> lock(app_mutex);
	static bool announced = false;
	if (!announced) {
		announced = true;
		blog(LOG_INFO, "gdiplus: stand-in text layer over Qt (offscreen)");
	}
	app_users++;
	return Ok;
}

// Only lowers the count, and a call without a matching startup leaves it at 0. The Qt application
// stays, so existing fonts keep working.
void shutdown()
{
	std::lock_guard<std::mutex> lock(app_mutex);
	if (app_users > 0)
		app_users--;
}

Font::Font(const LogFont &lf) : impl_(new FontImpl), status_(Ok)
{
	std::wstring face = lf.face.substr(0, 31);
	// The empty face is tested first, so such a request fails without bringing up Qt.
	if (face.empty() || !ensure_application()) {
		status_ = FontFamilyNotFound;
		return;
	}
	/* Like a font mapper, a face that is not installed is given the closest installed
	 * one; the font-mapper stand-in knows the Windows families' equivalents, which Qt's
	 * own substitution does not. */
	QString family = QString::fromStdWString(face);
	std::string wanted = family.toStdString();
	struct win_font_match stand_in;
	// The bold threshold passed here is the same 700 as in setBold below, so the match is sought
	// for the style that will be drawn. The match is read and freed only inside the branch.
	if (!win_fonts_installed(wanted.c_str()) &&
	    win_fonts_match(wanted.c_str(), lf.weight >= 700, lf.italic, &stand_in)) {
		blog(LOG_INFO, "gdiplus: Font %s is not installed; %s stands in", wanted.c_str(),
		     stand_in.path);
		// Without a family name the requested face stays and Qt substitutes by its own rules. The
		// name is copied into the QString before the match is freed.
		if (stand_in.family)
			family = QString::fromUtf8(stand_in.family);
		win_font_match_free(&stand_in);
	}
	impl_->font.setFamily(family);
	// Qt rejects pixel sizes of zero or less, so such heights become 1.
	impl_->font.setPixelSize(lf.height > 0 ? lf.height : 1);
	impl_->font.setBold(lf.weight >= 700);
	impl_->font.setItalic(lf.italic);
	impl_->font.setUnderline(lf.underline);
	impl_->font.setStrikeOut(lf.strikeout);
}

// Defined here because unique_ptr needs the complete FontImpl to delete it, and the header only
// declares that type.
Font::~Font() = default;

std::wstring Font::family() const
{
	if (status_ != Ok)
		return std::wstring();
	// QFontInfo reports the font Qt resolved, while the QFont itself would only repeat the family
	// that was asked for.
	return QFontInfo(impl_->font).family().toStdWString();
}

Status measure_string(const std::wstring &text, size_t len, const Font *font, const RectF &layout,
		      const StringFormat &format, RectF *box)
{
	if (!font || font->status() != Ok || !box)
		return InvalidParameter;
	QFontMetricsF metrics(font->impl()->font);
	QString s = to_qstring(text, len);
	// Both sides must be positive to count as a limit: a layout of 200 by 0 is measured without
	// wrapping.
	bool bounded = layout.Width > 0 && layout.Height > 0;
	// Without limits the alignment is left out, because centring in the million-pixel area below
	// would move the box's X to about 500000.
	int flags =
	    bounded ? (align_flags(format) | Qt::TextWordWrap) : (Qt::AlignLeft | Qt::AlignTop);
	QRectF area = bounded ? QRectF(layout.X, layout.Y, layout.Width, layout.Height)
			      : QRectF(layout.X, layout.Y, 1e6, 1e6);
	QRectF r = metrics.boundingRect(area, flags | Qt::TextExpandTabs, s);
	box->X = (float)r.x();
	box->Y = (float)r.y();
	box->Width = (float)r.width();
	box->Height = (float)r.height();
	return Ok;
}

Canvas::Canvas(uint8_t *pixels, int width, int height, int stride) : impl_(new CanvasImpl)
{
	ensure_application();
	// A null pointer or a size that is not positive yields a null image, which the drawing methods
	// answer with InvalidParameter.
	impl_->image = QImage(pixels, width, height, stride, QImage::Format_ARGB32);
}

Canvas::~Canvas() = default;

void Canvas::set_antialias(bool on)
{
	// Takes effect from the next drawing call, since each of them makes its own painter and sets
	// it up through prepare.
	impl_->antialias = on;
}

Status Canvas::clear(uint32_t argb)
{
	if (impl_->image.isNull())
		return InvalidParameter;
	QPainter p(&impl_->image);
	// Source mode overwrites the alpha as well. With the default blending, clearing to a
	// transparent colour would leave the old pixels standing.
	p.setCompositionMode(QPainter::CompositionMode_Source);
	p.fillRect(impl_->image.rect(), QColor::fromRgba(argb));
	return Ok;
}

Status Canvas::fill_rectangle(uint32_t argb, const RectF &rect)
{
	if (impl_->image.isNull())
		return InvalidParameter;
	QPainter p(&impl_->image);
	prepare(p, impl_->antialias);
	p.fillRect(QRectF(rect.X, rect.Y, rect.Width, rect.Height), QColor::fromRgba(argb));
	return Ok;
}

Status Canvas::draw_string(const std::wstring &text, const Font *font, const RectF &box,
			   const StringFormat &format, const RectF &gradient_rect, uint32_t argb1,
			   uint32_t argb2, float angle)
{
	if (!font || font->status() != Ok || impl_->image.isNull())
		return InvalidParameter;
	QPainter p(&impl_->image);
	prepare(p, impl_->antialias);
	p.setFont(font->impl()->font);
	// Qt paints glyphs with the pen, not the brush, so the gradient has to travel as the pen's
	// brush.
	p.setPen(QPen(gradient(gradient_rect, argb1, argb2, angle), 0));
	p.drawText(QRectF(box.X, box.Y, box.Width, box.Height),
		   align_flags(format) | Qt::TextWordWrap | Qt::TextExpandTabs,
		   to_qstring(text, text.size()));
	return Ok;
}

// Builds the text as one path so that it can be both stroked and filled. Lines break only at
// newline characters, and the first starts at the top of the box.
Status Canvas::draw_outlined_string(const std::wstring &text, const Font *font, const RectF &box,
				    const StringFormat &format, const RectF &gradient_rect,
				    uint32_t argb1, uint32_t argb2, float angle,
				    uint32_t outline_argb, float outline_width)
{
	if (!font || font->status() != Ok || impl_->image.isNull())
		return InvalidParameter;
	const QFont &qfont = font->impl()->font;
	QFontMetricsF metrics(qfont);
	QStringList lines = to_qstring(text, text.size()).split(QChar('\n'));
	QPainterPath path;
	// addText expects the baseline, which lies one ascent below the top of the line.
	double y = box.Y + metrics.ascent();
	for (const QString &line : lines) {
		double w = metrics.horizontalAdvance(line);
		double x = box.X;
		if (format.alignment == AlignCenter)
			x += (box.Width - w) / 2.0;
		else if (format.alignment == AlignFar)
			x += box.Width - w;
		path.addText(x, y, qfont, line);
		y += metrics.lineSpacing();
	}
	QPainter p(&impl_->image);
	prepare(p, impl_->antialias);
	QPen pen(QColor::fromRgba(outline_argb), outline_width, Qt::SolidLine, Qt::RoundCap,
		 Qt::RoundJoin);
	// The pen is centred on the glyph edge, so half its width falls inside the glyph. Filling
	// afterwards covers that half: with an opaque fill, a width of 8 shows as about 4 pixels
	// outside. The other order would thin the letters.
	p.strokePath(path, pen);
	p.fillPath(path, gradient(gradient_rect, argb1, argb2, angle));
	return Ok;
}

} // namespace gdip
