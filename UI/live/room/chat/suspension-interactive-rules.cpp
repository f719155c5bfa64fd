/* The floating chat's transparency, sizes and places, kept out of its widgets. */
#include "suspension-interactive-rules.h"

#include <algorithm>

namespace SuspensionInteractive
{

namespace
{
constexpr int kMostTransparency = 253;
constexpr int kLeastChatWidth = 300;
constexpr int kMoveAreaHeight = 40;
} // namespace

int TransparencyOf(int sliderValue)
{
	// Slider 100 stays 100, while 254 and 255 both become 253.
	return std::clamp(sliderValue, 0, kMostTransparency);
}

int AlphaOf(int sliderValue)
{
	return 255 - TransparencyOf(sliderValue);
}

QString ContentStyle(int alpha)
{
	return QStringLiteral("QWidget#content_wgt{border:none; border-radius:6px;"
			      " background-color:rgba(38,35,44,%1);}")
	    .arg(alpha);
}

QString TitleStyle(int alpha)
{
	return QStringLiteral("QWidget#title_wgt{border-top-left-radius:6px;"
			      " border-top-right-radius:6px; background-color:rgba(52,45,61,%1);}")
	    .arg(alpha);
}

QString ChatContentStyle(int alpha)
{
	// The one arg() call replaces both %1, so border and background get the same alpha.
	return QStringLiteral("QListView#chat_listview{background:transparent;}"
			      " QWidget#input_wgt_content{border:1px solid rgba(73,64,85,%1);"
			      " border-radius:4px; background-color:rgba(47,43,55,%1);}")
	    .arg(alpha);
}

int ChatViewWidthFor(int viewWidth)
{
	// The start value 0 gives 300; a view 316 px wide gives 316.
	return std::max(viewWidth, kLeastChatWidth);
}

QPoint LockButtonPosition(const QRect &window)
{
	// A window at (100, 50), 330 wide, gives (320, 55). x + width is used because QRect::right()
	// is one less.
	return QPoint(window.x() + window.width() - 110, window.y() + 5);
}

QRect MoveAreaFor(int windowWidth)
{
	// In the window's own coordinates, so it depends on the width alone and must be set again when
	// that changes.
	return QRect(0, 0, windowWidth, kMoveAreaHeight);
}

} // namespace SuspensionInteractive
