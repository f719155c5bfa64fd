/* The three looks of a live tool (idle, hover, active) as the style sheets of its round
 * icon label and its caption label, and the rule that picks the look from the pointer
 * and the active flag.  Shared by the tool group's items and the stand-alone tool
 * buttons.  Widget-free. */
#pragma once

#include <QString>

enum class ToolLook { Idle, Hover, Active };

/* The icon label's sheet: the icon on a circle of radius 20 in the look's colour. */
QString ToolIconStyle(ToolLook look, const QString &icon);
/* The caption's sheet: 11 px, weight 400, in the look's colour. */
QString ToolCaptionStyle(ToolLook look);

/* The look of a tool: setting the flag gives the active or the idle look; the pointer
 * entering gives the hover look and leaving the idle one, both only while not active. */
class ToolLookState
{
      public:
	ToolLook Look() const { return look_; }
	bool Active() const { return active_; }
	void SetActive(bool active);
	void Enter();
	void Leave();

      private:
	bool active_ = false;
	ToolLook look_ = ToolLook::Idle;
};
