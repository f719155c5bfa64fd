/* The widget-free rules of the floating chat: the transparency's alpha and the style
 * sheets it writes, the font sizes of the three choices, the chat view's width for the
 * rich text and where the lock button's window sits.  Any thread. */
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

namespace SuspensionInteractive
{

/* The slider's value v (0 to 255) as the amount taken off the alpha: v, at most 253, so
 * the window never becomes fully see-through and keeps its shape. */
int TransparencyOf(int sliderValue);
/* 255 - TransparencyOf(v): 255 at 0, 2 at 253 and above. */
int AlphaOf(int sliderValue);

/* The style sheets of content_wgt, title_wgt and chat_content_wgt at alpha. */
QString ContentStyle(int alpha);
QString TitleStyle(int alpha);
QString ChatContentStyle(int alpha);

/* The font sizes in points of "普通", "大" (the start) and "特大". */
constexpr int kFontNormal = 12;
constexpr int kFontBig = 15;
constexpr int kFontVeryBig = 20;

/* The width the chat's rich text is built for: the view's width, at least 300. */
int ChatViewWidthFor(int viewWidth);

/* The lock button window's top-left corner for the floating window's frame (screen
 * coordinates): over lock_btn, 110 px left of the right edge and 5 px down. */
QPoint LockButtonPosition(const QRect &window);

/* The drag area: the top 40 px across the window's width. */
QRect MoveAreaFor(int windowWidth);

/* The width of the audience panel that the toggle adds and takes away. */
constexpr int kAudienceWidth = 250;

} // namespace SuspensionInteractive
