/* Shared pieces of the AJA tests: connection maps as text and golden files. */
#pragma once

#include "aja-kit.h"

#include <string>

/* "NTV2_XptFrameBuffer1Input<-NTV2_XptHDMIIn1, ..." in input order. */
std::string ConnectionsText(const NTV2XptConnections &connections);
/* The file's contents under the golden folder. */
std::string ReadGolden(const std::string &name);
