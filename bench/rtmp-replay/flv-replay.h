/* The packets of an H.264/AAC FLV file, and two encoder types that hand them out again
 * one per encode call: "replay_h264" and "replay_aac".  They let the core run an output
 * on real stream data without encoding anything.
 *
 * Video packets become Annex B (as encoders deliver them) and keep their composition
 * offsets; time stamps follow the core's frames and sample counts, so a replay longer
 * than the file wraps around with time still running forward. */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReplayPacket {
	std::vector<uint8_t> data;
	int64_t cts_ms = 0; /* video: presentation minus decode time */
	bool keyframe = false;
};

struct FlvReplay {
	std::vector<ReplayPacket> video, audio;
	std::vector<uint8_t> avc_config; /* the decoder configuration record */
	std::vector<uint8_t> aac_config; /* the AudioSpecificConfig */
};

/* Reads the file's packets; false when it cannot be read or lacks either codec's header. */
bool load_flv_replay(const std::string &path, FlvReplay *replay);

/* Registers the two encoder types over replay (which must outlive the core's use of
 * them); harmless when they are registered already.  Call after the core started. */
void register_replay_encoders(const FlvReplay *replay);
