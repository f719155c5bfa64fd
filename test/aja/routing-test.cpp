// Shared pieces of the AJA routing tests.
#include "routing-test.h"

#include <fstream>
#include <sstream>

// The separator goes before each pair but the first, so an empty map gives an empty text.
std::string ConnectionsText(const NTV2XptConnections &connections)
{
	std::string text;
	for (const auto &c : connections) {
		if (!text.empty())
			text += ", ";
		text += NTV2InputCrosspointIDToString(c.first) + "<-" +
			NTV2OutputCrosspointIDToString(c.second);
	}
	return text;
}

// A file that can't be opened reads as an empty string.
std::string ReadGolden(const std::string &name)
{
	std::ifstream in(std::string(AJA_GOLDEN_DIR) + "/" + name);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}
