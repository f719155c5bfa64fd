/* Texture encoder tests over the Direct3D 11 stand-in: a test encoder type that only
 * passes the keyed mutex of the core's shared texture on, and the keyed-mutex hand-overs
 * the stand-in journalled, per shared texture. */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/* Registers "key_relay_encoder" (an H.264 texture encoder without packets): each frame it
 * opens the shared texture on a device of its own (once per handle), takes the keyed
 * mutex with the lock key and releases it with the next key.  Call after the core's
 * start-up, with a stand-in adapter scripted. */
void register_key_relay_encoder();

/* The journal's successful keyed-mutex calls per shared handle, oldest first: "A<key>"
 * for AcquireSync, "R<key>" for ReleaseSync. */
std::map<uint32_t, std::vector<std::string>> keyed_handoffs();

/* The first step of a sequence that is not one of the allowed pairs (each "a b"), as
 * "a b" followed by where it stands and the entries around it, or "" when every step is
 * allowed. */
std::string first_unexpected_step(const std::vector<std::string> &sequence,
				  const std::vector<std::string> &allowed);
