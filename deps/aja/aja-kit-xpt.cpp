/* Names and widgets of the crosspoints and the channels of the widgets. */
#include "aja-kit-xpt.h"

namespace
{

// One table row per crosspoint; the macros stringize the enumerator, so the name is its exact
// spelling.
struct XptInfo {
	const char *name;
	NTV2WidgetID widget;
};

// Indexed directly by crosspoint value, so row n of the list must describe the input whose value
// is n.
const XptInfo kInputs[] = {
#define KIT_INPUT_XPT(xpt, widget) {#xpt, widget},
#include "aja-kit-xpt-inputs.inc"
#undef KIT_INPUT_XPT
};

const XptInfo kOutputs[] = {
#define KIT_OUTPUT_XPT(xpt, widget) {#xpt, widget},
#include "aja-kit-xpt-outputs.inc"
#undef KIT_OUTPUT_XPT
};

// The widget argument is dropped here, so only a row's position ties a channel to its widget ID.
const NTV2Channel kWidgetChannels[] = {
#define KIT_WIDGET(widget, channel) channel,
#include "aja-kit-widgets.inc"
#undef KIT_WIDGET
};

} // namespace

std::string NTV2InputCrosspointIDToString(NTV2InputCrosspointID xpt)
{
	return xpt < NTV2_INPUT_CROSSPOINT_INVALID ? kInputs[xpt].name : "";
}

std::string NTV2OutputCrosspointIDToString(NTV2OutputCrosspointID xpt)
{
	return xpt < NTV2_OUTPUT_CROSSPOINT_INVALID ? kOutputs[xpt].name : "";
}

// An out-of-range crosspoint gives NTV2_WIDGET_INVALID, which NTV2WidgetChannel turns into
// NTV2_CHANNEL_INVALID, so the two calls chain without a check between.
NTV2WidgetID NTV2InputCrosspointWidget(NTV2InputCrosspointID xpt)
{
	return xpt < NTV2_INPUT_CROSSPOINT_INVALID ? kInputs[xpt].widget : NTV2_WIDGET_INVALID;
}

NTV2WidgetID NTV2OutputCrosspointWidget(NTV2OutputCrosspointID xpt)
{
	return xpt < NTV2_OUTPUT_CROSSPOINT_INVALID ? kOutputs[xpt].widget : NTV2_WIDGET_INVALID;
}

NTV2Channel NTV2WidgetChannel(NTV2WidgetID widget)
{
	return widget < NTV2_WIDGET_INVALID ? kWidgetChannels[widget] : NTV2_CHANNEL_INVALID;
}
