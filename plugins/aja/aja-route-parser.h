/* The route language: connections separated by ";", each written source->destination, a
 * socket written name[channel][data stream] (missing brackets count as 0, case and spaces
 * do not matter).  A source is an output crosspoint of a widget, a destination an input
 * crosspoint.  The socket tables say which crosspoint a socket names. */
#pragma once

#include "aja-kit.h"

#include <string>
#include <vector>

namespace aja
{
namespace Routing
{

/* One socket a route may name: its crosspoint, the crosspoint's widget, the socket name,
 * its data stream and the channel of its widget (the SDI monitor output counting as
 * NTV2_CHANNEL5). */
template <typename Xpt> struct RouteSocket {
	Xpt xpt;
	NTV2WidgetID widget;
	std::string name;
	int32_t stream;
	NTV2Channel channel;
};
using InputSocket = RouteSocket<NTV2InputCrosspointID>;
using OutputSocket = RouteSocket<NTV2OutputCrosspointID>;

/* The socket tables in look-up order, each starting with an empty entry; built once per
 * process. */
const std::vector<InputSocket> &InputSockets();
const std::vector<OutputSocket> &OutputSockets();

/* Adds the route's connections to connections (a later connection to the same input
 * replaces an earlier one); lines that do not read or name no known socket are skipped
 * with a debug line.  True when at least one connection was added. */
bool ParseRouteString(const std::string &route, NTV2XptConnections &connections);

} // namespace Routing
} // namespace aja
