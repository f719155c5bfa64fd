/* The live tools' looks. */
#include "live-tool-looks.h"

namespace
{

// Maps each look to a background and a caption colour, and writes them into style sheets.
// ToolLookState chooses the look; the active flag outranks the pointer.
struct LookColours {
	const char *background;
	const char *caption;
};

LookColours ColoursOf(ToolLook look)
{
	switch (look) {
	case ToolLook::Hover:
		return {"47,47,47,1", "212,212,212,0.7"};
	case ToolLook::Active:
		return {"18,18,18,1", "250,206,111,1"};
	case ToolLook::Idle:
		break;
	}
	// Idle leaves the switch to reach this return, which also covers a value outside the enum.
	return {"0,0,0,0", "212,212,212,0.9"};
}

} // namespace

QString ToolIconStyle(ToolLook look, const QString &icon)
{
	// A radius of 20 makes a circle of the 40 px icon label.
	return QString("QLabel{border-radius:20px;background-color:rgba(%1);image:url(%2);}")
	    .arg(ColoursOf(look).background, icon);
}

QString ToolCaptionStyle(ToolLook look)
{
	return QString::fromUtf8("font-size:11px;font-family:微软雅黑;font-weight:400;"
				 "color:rgba(%1);line-height:24px;background-color:rgba(0,0,0,0);")
	    .arg(ColoursOf(look).caption);
}

void ToolLookState::SetActive(bool active)
{
	active_ = active;
	// Clearing the flag gives Idle even with the pointer inside; Hover returns at the next
	// Enter().
	look_ = active ? ToolLook::Active : ToolLook::Idle;
}

void ToolLookState::Enter()
{
	if (!active_)
		look_ = ToolLook::Hover;
}

void ToolLookState::Leave()
{
	if (!active_)
		look_ = ToolLook::Idle;
}
