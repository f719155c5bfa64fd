/* A transcript of every virtual operation of every card entry of a card manager and of the
 * card each entry holds, made the way the output dialog uses them: the map walked under the
 * manager's mutex, the operations called through the entries. */
#pragma once

#include "aja-card-manager.h"

#include <string>

std::string EntryTranscript(aja::CardManager &manager);
