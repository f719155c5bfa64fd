// The route parser on the 33 preset routes (placeholders filled from channel 1) beside a
// plain loop that splits the same strings and reads the same sockets with sscanf but looks
// nothing up, in the same run: microseconds per route and the ratio.
//   bench-aja-route-parse [rounds]   (default 100000; each round parses all 33 routes)
#include "aja-routing.h"

#include "util/base.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{

double now_us()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

void quiet(int, const char *, va_list, void *) {}

/* Splits at ";" and "->" and reads both sockets, as the parser does before its look-ups. */
size_t PlainRead(const std::string &route)
{
	size_t read = 0;
	size_t start = 0;
	for (;;) {
		size_t end = route.find(';', start);
		std::string line = route.substr(start, end - start);
		size_t arrow = line.find("->");
		if (arrow != std::string::npos) {
			std::string sides[2] = {line.substr(0, arrow), line.substr(arrow + 2)};
			for (const std::string &side : sides) {
				char name[65];
				int channel = 0, stream = 0;
				read += sscanf(side.c_str(), "%64[A-Za-z_0-9][%d][%d]", name,
					       &channel, &stream) > 0;
			}
		}
		if (end == std::string::npos)
			return read;
		start = end + 1;
	}
}

template <typename F> double BestUsPerRoute(int rounds, size_t routes, F run)
{
	double best = 0;
	for (int rep = 0; rep < 3; rep++) {
		double t0 = now_us();
		for (int i = 0; i < rounds; i++)
			run();
		double per = (now_us() - t0) / (double(rounds) * double(routes));
		if (rep == 0 || per < best)
			best = per;
	}
	return best;
}

} // namespace

int main(int argc, char **argv)
{
	int rounds = argc > 1 ? atoi(argv[1]) : 100000;
	if (rounds <= 0)
		rounds = 100000;
	base_set_log_handler(quiet, nullptr);

	std::vector<std::string> routes;
	for (const std::string &r : aja::RouteStrings())
		routes.push_back(aja::Routing::FillPlaceholders(r, 0, 0, "dli"));

	size_t connections = 0, sockets = 0;
	double parser = BestUsPerRoute(rounds, routes.size(), [&] {
		for (const std::string &r : routes) {
			NTV2XptConnections map;
			aja::Routing::ParseRouteString(r, map);
			connections += map.size();
		}
	});
	double plain = BestUsPerRoute(rounds, routes.size(), [&] {
		for (const std::string &r : routes)
			sockets += PlainRead(r);
	});

	printf("%zu routes, %d rounds (best of 3)\n", routes.size(), rounds);
	printf("route parser:          %.3f us/route (%zu connections)\n", parser, connections);
	printf("split + sscanf only:   %.3f us/route (%zu sockets read)\n", plain, sockets);
	printf("ratio parser / plain:  %.2f\n", plain > 0 ? parser / plain : 0.0);
	return 0;
}
