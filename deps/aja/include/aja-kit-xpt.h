/* The kit's crosspoint matrix vocabulary: widgets (the converters, connectors and frame
 * stores a signal passes through) with their channels, input crosspoints (where a signal
 * enters a widget) and output crosspoints (where it leaves one), their names and the
 * connection map a card applies. */
#pragma once

#include "aja-kit-formats.h"

#include <map>

enum NTV2WidgetID : uint32_t {
#define KIT_WIDGET(widget, channel) widget,
#include "aja-kit-widgets.inc"
#undef KIT_WIDGET
	NTV2_WIDGET_INVALID,
};

enum NTV2InputCrosspointID : uint32_t {
#define KIT_INPUT_XPT(xpt, widget) xpt,
#include "aja-kit-xpt-inputs.inc"
#undef KIT_INPUT_XPT
	NTV2_INPUT_CROSSPOINT_INVALID,
};

enum NTV2OutputCrosspointID : uint32_t {
#define KIT_OUTPUT_XPT(xpt, widget) xpt,
#include "aja-kit-xpt-outputs.inc"
#undef KIT_OUTPUT_XPT
	NTV2_OUTPUT_CROSSPOINT_INVALID,
};

/* Which output feeds each input; an input absent from the map is fed black. */
typedef std::map<NTV2InputCrosspointID, NTV2OutputCrosspointID> NTV2XptConnections;

/* "NTV2_XptFrameBuffer1Input"; "" for an invalid value. */
AJA_KIT_EXPORT std::string NTV2InputCrosspointIDToString(NTV2InputCrosspointID xpt);
/* "NTV2_XptHDMIIn1"; "" for an invalid value. */
AJA_KIT_EXPORT std::string NTV2OutputCrosspointIDToString(NTV2OutputCrosspointID xpt);
/* The widget a crosspoint belongs to; NTV2_WIDGET_INVALID for an invalid value.  The fifth
 * SDI output's inputs belong to the SDI monitor output (the fifth SDI connector of the
 * models that have one is their monitor output). */
AJA_KIT_EXPORT NTV2WidgetID NTV2InputCrosspointWidget(NTV2InputCrosspointID xpt);
AJA_KIT_EXPORT NTV2WidgetID NTV2OutputCrosspointWidget(NTV2OutputCrosspointID xpt);
/* The channel a widget works on: the number in its name counted from NTV2_CHANNEL1 (the SDI
 * monitor output 1 answers NTV2_CHANNEL1); NTV2_CHANNEL1 for single widgets;
 * NTV2_CHANNEL_INVALID for an invalid value. */
AJA_KIT_EXPORT NTV2Channel NTV2WidgetChannel(NTV2WidgetID widget);
