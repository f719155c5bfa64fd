/* Scripted hardware for the capture device tests: mediums, crossbars, transport-stream
 * cards with their optional encoder, and what a test reads back from a graph and the log. */
#pragma once

#include "dshow-test.h"

#include <string>
#include <vector>

namespace dshow_test
{

/* A hardware medium of the tests' own set, told apart by id. */
KSPIN_MEDIUM Medium(ULONG id);

/* A crossbar device (IAMCrossbar) whose output pin has medium out. */
dshow_script::Device Crossbar(const std::wstring &path, const KSPIN_MEDIUM &out);

/* What TransportCard scripts. */
struct CardOptions {
	std::wstring name = L"Hauppauge HD PVR Capture";
	std::wstring outputPin = L"TS Out";
	std::string file;     /* the transport stream its output delivers; "" for none */
	bool encoder = false; /* an encoder device between the card and the demultiplexer */
	bool crossbar = true; /* the crossbar device in front of the card */
};

/* A transport-stream card: crossbar (medium 1) -> card (input medium 1, output medium 2
 * when there is an encoder) -> encoder (input medium 2).  The stream comes from the card's
 * output, or the encoder's when there is one; its path is "card" ("encoder"). */
std::vector<dshow_script::Device> TransportCard(const CardOptions &options);

/* The names the filters of graph joined it with, in the graph's order. */
std::vector<std::wstring> FilterNames(IFilterGraph *graph);

/* Whether some line of that type starts with prefix. */
bool HasLinePrefix(LogCapture &log, DShow::LogType type, const std::wstring &prefix);

/* The HDMI InfoFrame bytes of the stand-in: type, version, payload length, then a
 * checksum that makes the header and payload sum to 0 (fix false: left as given). */
std::vector<uint8_t> InfoFrame(uint8_t type, uint8_t length, std::vector<uint8_t> payload,
			       bool fix = true);

} // namespace dshow_test
