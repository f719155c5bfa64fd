/* The route-string parser and the socket tables (aja-route-sockets.inc). */
#include "aja-route-parser.h"

#include "util/base.h"

#include <cctype>
#include <cstdio>

namespace aja
{
namespace Routing
{
namespace
{

// Turns route text such as "a[0][0]->b[1][0];" into crosspoint connections. The text is stripped
// of spaces and lowercased, split into lines at ";" and into source and destination at "->", and
// each side is read as name, channel and stream. The source is looked up among the output
// crosspoints and the destination among the input crosspoints. Both tables are built on first use
// from the same socket list and never change, so pointers into them stay valid.
constexpr size_t kMaxToken = 64;

NTV2Channel SocketChannel(NTV2WidgetID widget)
{
	// The SDI monitor output counts as channel 5, which route text writes as index 4 because Find
	// compares the zero-based enum value.
	return widget == NTV2_WgtSDIMonOut1 ? NTV2_CHANNEL5 : NTV2WidgetChannel(widget);
}

template <typename Xpt> RouteSocket<Xpt> Empty(Xpt invalid)
{
	return {invalid, NTV2_WIDGET_INVALID, "", 0, NTV2_CHANNEL_INVALID};
}

// Returns at least one part, and an empty last one when text ends in the separator: "a;" gives "a"
// and "". The separator must not be empty, or the search would never advance.
std::vector<std::string> Split(const std::string &text, const std::string &separator)
{
	std::vector<std::string> parts;
	size_t start = 0;
	for (;;) {
		size_t at = text.find(separator, start);
		parts.push_back(text.substr(start, at - start));
		if (at == std::string::npos)
			return parts;
		start = at + separator.size();
	}
}

struct Socket {
	char name[kMaxToken + 1] = {};
	int channel = 0, stream = 0;
};

// Only the name is required. Missing indices keep their 0, so "a" reads like "a[0][0]". The width
// 64 leaves room for the terminator in name.
bool ReadSocket(const std::string &token, Socket &socket)
{
	return sscanf(token.c_str(), "%64[A-Za-z_0-9][%d][%d]", socket.name, &socket.channel,
		      &socket.stream) >= 1;
}

template <typename Xpt>
const RouteSocket<Xpt> *Find(const std::vector<RouteSocket<Xpt>> &table, const Socket &s)
{
	for (const RouteSocket<Xpt> &entry : table)
		if (entry.name == s.name && int(entry.channel) == s.channel &&
		    entry.stream == s.stream)
			return &entry;
	return nullptr;
}

} // namespace

const std::vector<InputSocket> &InputSockets()
{
	static const std::vector<InputSocket> table = [] {
		std::vector<InputSocket> t = {Empty(NTV2_INPUT_CROSSPOINT_INVALID)};
#define ROUTE_INPUT_SOCKET(name, stream, xpt)                                                      \
	t.push_back({xpt, NTV2InputCrosspointWidget(xpt), name, stream,                            \
		     SocketChannel(NTV2InputCrosspointWidget(xpt))});
// The shared list names both kinds of socket, so the kind not wanted here expands to nothing.
#define ROUTE_OUTPUT_SOCKET(name, stream, xpt)
#include "aja-route-sockets.inc"
#undef ROUTE_INPUT_SOCKET
#undef ROUTE_OUTPUT_SOCKET
		return t;
	}();
	return table;
}

const std::vector<OutputSocket> &OutputSockets()
{
	static const std::vector<OutputSocket> table = [] {
		std::vector<OutputSocket> t = {Empty(NTV2_OUTPUT_CROSSPOINT_INVALID)};
#define ROUTE_INPUT_SOCKET(name, stream, xpt)
#define ROUTE_OUTPUT_SOCKET(name, stream, xpt)                                                     \
	t.push_back({xpt, NTV2OutputCrosspointWidget(xpt), name, stream,                           \
		     SocketChannel(NTV2OutputCrosspointWidget(xpt))});
#include "aja-route-sockets.inc"
#undef ROUTE_INPUT_SOCKET
#undef ROUTE_OUTPUT_SOCKET
		return t;
	}();
	return table;
}

bool ParseRouteString(const std::string &route, NTV2XptConnections &connections)
{
	blog(LOG_DEBUG, "aja::Routing::ParseRouteString: Input string: %s", route.c_str());
	std::string text;
	// Lowercasing makes routes case-insensitive, provided the table names are lower case, since
	// Find compares exactly.
	for (char c : route)
		if (c != ' ')
			text += char(std::tolower((unsigned char)c));
	if (text.empty()) {
		blog(LOG_DEBUG, "Routing::ParseRouteString: input string is empty!");
		return false;
	}

	int added = 0;
	for (const std::string &line : Split(text, ";")) {
		if (line.empty()) {
			blog(LOG_DEBUG, "aja::Routing::ParseRouteString: Empty line!");
			continue;
		}
		blog(LOG_DEBUG, "aja::Routing::ParseRouteString: Line: %s", line.c_str());
		std::vector<std::string> tokens = Split(line, "->");
		if (tokens.size() != 2) {
			blog(LOG_DEBUG, "aja::Routing::ParseRouteString: Invalid token count!");
			continue;
		}
		const std::string &left = tokens[0], &right = tokens[1];
		if (left.empty() || left.size() > kMaxToken) {
			blog(LOG_DEBUG, "aja::Routing::ParseRouteString: Invalid Left token!");
			continue;
		}
		if (right.empty() || right.size() > kMaxToken) {
			blog(LOG_DEBUG, "aja::Routing::ParseRouteString: Invalid right token!");
			continue;
		}
		blog(LOG_DEBUG, "aja::Routing::ParseRouteString: Left Token: %s -> Right Token: %s",
		     left.c_str(), right.c_str());

		Socket source, destination;
		// A side that does not start with a name character drops this line only; later lines are
		// still parsed.
		if (!ReadSocket(left, source) || !ReadSocket(right, destination))
			continue;
		const OutputSocket *out = Find(OutputSockets(), source);
		if (out)
			blog(LOG_DEBUG,
			     "aja::Routing::ParseRouteString: Found NTV2OutputCrosspointID %s",
			     NTV2OutputCrosspointIDToString(out->xpt).c_str());
		else
			blog(LOG_DEBUG,
			     "aja::Routing::ParseRouteString: NTV2OutputCrosspointID not found!");
		const InputSocket *in = Find(InputSockets(), destination);
		if (in)
			blog(LOG_DEBUG,
			     "aja::Routing::ParseRouteString: Found NTV2InputCrosspointID %s",
			     NTV2InputCrosspointIDToString(in->xpt).c_str());
		else
			blog(LOG_DEBUG,
			     "aja::Routing::ParseRouteString: NTV2InputCrosspointID not found!");
		if (out && in) {
			// Keyed by input, so one output can feed several inputs, while a later line for the
			// same input replaces the earlier one. Entries already in connections are kept.
			connections[in->xpt] = out->xpt;
			added++;
		}
	}
	return added > 0;
}

} // namespace Routing
} // namespace aja
